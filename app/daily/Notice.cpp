#include "app/daily/Notice.h"

#include "platform/notify/Notify.h"

namespace qelvo::app {

std::string TellIfNeeded(const History& history, const RunRecord& record) {
    std::vector<RunRecord> runs = history.Read().runs;
    runs.push_back(record);
    const Attention attention = JudgeAttention(runs);
    if (attention == Attention::kNone || AlreadyTold(runs, attention))
        return {};
    const AttentionWords words = WordsFor(attention, record.failure);
    const bool shown = platform::notify::ShowNotification(words.title, words.body);
    return words.name + (shown ? "" : std::string(kNotShownSuffix));
}

}  // namespace qelvo::app
