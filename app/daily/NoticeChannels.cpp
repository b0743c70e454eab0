#include "app/daily/NoticeChannels.h"

#include "platform/notify/Notify.h"

namespace qelvo::app {

namespace {

// The desktop of whoever is logged in: nobody may be, which is no error.
class DesktopChannel final : public NoticeChannel {
  public:
    bool Send(const AttentionWords& words) override {
        return platform::notify::ShowNotification(words.title, words.body);
    }
};

}  // namespace

std::vector<std::unique_ptr<NoticeChannel>> NoticeChannels() {
    std::vector<std::unique_ptr<NoticeChannel>> channels;
    channels.push_back(std::make_unique<DesktopChannel>());
    return channels;
}

}  // namespace qelvo::app
