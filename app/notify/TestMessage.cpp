#include <ctime>
#include <thread>

#include "app/notify/Notify.h"
#include "app/run/Language.h"

namespace qelvo::app {

std::string PushResultWords(const PushResult& result) {
    if (result.ok)
        return Tr("sent");
    return result.code.empty() ? Tr("failed: {1}", result.message)
                               : Tr("failed: {1} {2}", result.code, result.message);
}

std::vector<PushResult> SendTestMessage(const std::vector<ChannelEntry>& entries) {
    const PushMessage message{
        .title = Tr("Qelvo: test message"),
        .body = Tr("This channel works: Qelvo's daily run will tell you here.")};
    // Every channel at once, each within its own bound.
    const auto deadline = std::chrono::steady_clock::now() + kSendingBound;
    std::vector<PushResult> results(entries.size());
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        senders.emplace_back([&, i] {
            const ChannelCheck check = ParseChannelUrl(entries[i].url);
            results[i] = check.channel
                             ? SendPush(*check.channel, message, deadline)
                             : PushResult{.ok = false, .code = {}, .message = check.problem};
        });
    }
    for (std::thread& t : senders)
        t.join();
    std::vector<ChannelSent> sent;
    for (std::size_t i = 0; i < entries.size(); ++i)
        sent.push_back({.index = i + 1,
                        .masked = MaskedUrl(entries[i].url),
                        .when = static_cast<std::int64_t>(std::time(nullptr)),
                        .what = "test",
                        .result = results[i]});
    RecordSent(sent);
    return results;
}

}  // namespace qelvo::app
