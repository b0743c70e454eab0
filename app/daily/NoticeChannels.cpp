#include "app/daily/NoticeChannels.h"

#include <chrono>
#include <ctime>

#include "app/notify/Notify.h"
#include "platform/notify/Notify.h"

namespace qelvo::app {

namespace {

// The desktop of whoever is logged in: nobody may be, which is no error.
class DesktopChannel final : public NoticeChannel {
  public:
    bool Send(const AttentionWords& words) override {
        return platform::notify::ShowNotification(words.title, words.body);
    }
    bool Desktop() const override { return true; }
};

// One channel of the list: what it was sent and how that ended is recorded by its place in the
// list and its masked URL.
class PushChannel final : public NoticeChannel {
  public:
    PushChannel(std::size_t index, ChannelEntry entry, std::shared_ptr<const ParsedChannel> parsed,
                std::chrono::steady_clock::time_point deadline)
        : index_(index),
          entry_(std::move(entry)),
          parsed_(std::move(parsed)),
          deadline_(deadline) {}

    bool Send(const AttentionWords& words) override {
        const PushResult result =
            SendPush(*parsed_, {.title = words.title, .body = words.body}, deadline_);
        RecordSent({{.index = index_,
                     .masked = MaskedUrl(entry_.url),
                     .when = static_cast<std::int64_t>(std::time(nullptr)),
                     .what = words.name,
                     .result = result}});
        return result.ok;
    }
    bool EveryRun() const override { return entry_.everyRun; }

  private:
    std::size_t index_;
    ChannelEntry entry_;
    std::shared_ptr<const ParsedChannel> parsed_;
    std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

std::vector<std::unique_ptr<NoticeChannel>> NoticeChannels() {
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    channels.push_back(std::make_unique<DesktopChannel>());
    const auto deadline = std::chrono::steady_clock::now() + kSendingBound;
    std::vector<ChannelEntry> entries = LoadChannelList().entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ChannelCheck check = ParseChannelUrl(entries[i].url);
        if (check.channel)
            channels.push_back(std::make_unique<PushChannel>(i + 1, std::move(entries[i]),
                                                             std::move(check.channel), deadline));
    }
    return channels;
}

}  // namespace qelvo::app
