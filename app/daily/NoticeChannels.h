#pragma once
// The ways a notice reaches the person: the desktop first, then every push channel of the
// list (app/notify/Notify.h).

#include <memory>
#include <vector>

#include "app/daily/Attention.h"

namespace qelvo::app {

class NoticeChannel {
  public:
    virtual ~NoticeChannel() = default;
    /// Sends the notice `words` (title and body); true when the channel took it. Returns
    /// within the channel's own bound, whatever the other end does.
    [[nodiscard]] virtual bool Send(const AttentionWords& words) = 0;
    /// True for a push channel added to get every scheduled run's result too.
    [[nodiscard]] virtual bool EveryRun() const { return false; }
    /// True for the desktop: "works again" and a run's result go to the push channels alone.
    [[nodiscard]] virtual bool Desktop() const { return false; }
};

/// Every channel of the current user, the desktop first, then the push channels in the list's
/// order, which all share one bound (kSendingBound) from this call on. A list that cannot be
/// read gives the desktop alone.
[[nodiscard]] std::vector<std::unique_ptr<NoticeChannel>> NoticeChannels();

}  // namespace qelvo::app
