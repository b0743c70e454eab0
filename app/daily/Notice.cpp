#include "app/daily/Notice.h"

#include "app/daily/NoticeChannels.h"
#include "app/run/Language.h"

namespace qelvo::app {

namespace {

// True when the person was told of a state since the last run that succeeded before `record`.
bool ToldBefore(const std::vector<RunRecord>& earlier) {
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
        if (it->status == 0 && !it->cookieStored)
            return false;
        if (!it->told.empty() && !it->told.ends_with(kNotShownSuffix) && it->told != "works-again")
            return true;
    }
    return false;
}

// A scheduled run's result for the channels that asked for every one.
AttentionWords RunResult(const RunRecord& record, const AttentionWords& attention) {
    const std::string before = record.activityBefore.empty() ? "?" : record.activityBefore;
    const std::string after = record.activityAfter.empty() ? "?" : record.activityAfter;
    std::string body =
        record.status == 0
            ? Tr("The daily run did every task it can do. Activity: {1} -> {2}.", before, after)
            : Tr("The daily run ended with status {1}. Activity: {2} -> {3}.",
                 std::to_string(record.status), before, after);
    if (!record.failure.empty())
        body += "\n" + Tr("Reason: {1}", record.failure);
    if (!attention.body.empty())
        body += "\n" + Tr("Left for you: {1}", attention.body);
    return {.name = "run-result", .title = Tr("Qelvo: the daily run"), .body = body, .tip = {}};
}

}  // namespace

std::string TellIfNeeded(const History& history, const RunRecord& record) {
    const std::vector<RunRecord> earlier = history.Read().runs;
    std::vector<RunRecord> runs = earlier;
    runs.push_back(record);
    const Attention attention = JudgeAttention(runs);
    std::vector<std::unique_ptr<NoticeChannel>> channels = NoticeChannels();
    const AttentionWords state = WordsFor(attention, record.failure);

    std::string told;
    if (attention != Attention::kNone && !AlreadyTold(runs, attention)) {
        // Told when any channel took it: every channel is tried, the desktop first.
        bool shown = false;
        for (const std::unique_ptr<NoticeChannel>& channel : channels)
            shown = channel->Send(state) || shown;
        told = state.name + (shown ? "" : std::string(kNotShownSuffix));
    } else if (record.status == 0 && ToldBefore(earlier)) {
        // The push channels hear that it works again; the desktop keeps its one notice a state.
        const AttentionWords again{.name = "works-again",
                                   .title = Tr("Qelvo: the daily run works again"),
                                   .body = Tr("The daily run succeeded. Activity: {1} -> {2}.",
                                              record.activityBefore, record.activityAfter),
                                   .tip = {}};
        bool shown = false;
        for (const std::unique_ptr<NoticeChannel>& channel : channels)
            if (!channel->Desktop())
                shown = channel->Send(again) || shown;
        if (shown)
            told = again.name;
    }
    const AttentionWords result = RunResult(record, state);
    for (const std::unique_ptr<NoticeChannel>& channel : channels)
        if (channel->EveryRun())
            (void)channel->Send(result);
    return told;
}

}  // namespace qelvo::app
