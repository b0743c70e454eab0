#include "app/daily/Notice.h"

#include "app/daily/NoticeChannels.h"

namespace qelvo::app {

std::string TellIfNeeded(const History& history, const RunRecord& record) {
    std::vector<RunRecord> runs = history.Read().runs;
    runs.push_back(record);
    const std::optional<CookieEnd> cookieEnd = LoadCookieEnd();
    const Attention attention = JudgeAttention(runs, cookieEnd, record.end);
    if (attention == Attention::kNone || AlreadyTold(runs, attention))
        return {};
    const AttentionWords words = WordsFor(attention, record.failure, cookieEnd);
    // Told when any channel took it: every channel is tried, the desktop first.
    bool shown = false;
    for (const std::unique_ptr<NoticeChannel>& channel : NoticeChannels())
        shown = channel->Send(words) || shown;
    return words.name + (shown ? "" : std::string(kNotShownSuffix));
}

}  // namespace qelvo::app
