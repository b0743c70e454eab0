#include "app/daily/Notice.h"

#include "platform/notify/Notify.h"

namespace qelvo::app {

NoticeText NoticeFor(Attention attention) {
    switch (attention) {
        case Attention::kNone:
            return {};
        case Attention::kCookieRefused:
            return {"Qelvo: the service refused the cookie",
                    "The daily run could not log in. Paste a new cookie: open Qelvo, or run "
                    "qelvo --daily HH:MM --cookie-file -"};
        case Attention::kBrokenInstall:
            return {"Qelvo cannot run",
                    "The daily run found the installation broken (qelvo-script is missing beside "
                    "the program). Install Qelvo again."};
        case Attention::kFailingForDays:
            return {"Qelvo: the service failed three days in a row",
                    "The daily runs could not reach the service or got no task list. The "
                    "cookie was not judged; check the network, or see qelvo --status."};
    }
    return {};
}

std::string TellIfNeeded(const History& history, const RunRecord& record) {
    std::vector<RunRecord> runs = history.Read().runs;
    runs.push_back(record);
    const Attention attention = JudgeAttention(runs);
    if (attention == Attention::kNone || AlreadyTold(runs, attention))
        return {};
    const NoticeText notice = NoticeFor(attention);
    const bool shown = platform::notify::ShowNotification(notice.title, notice.body);
    return AttentionName(attention) + (shown ? "" : std::string(kNotShownSuffix));
}

}  // namespace qelvo::app
