#pragma once
// The ways a notice reaches the person: the desktop first, then any other channel.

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
};

/// Every channel of the current user, the desktop first.
[[nodiscard]] std::vector<std::unique_ptr<NoticeChannel>> NoticeChannels();

}  // namespace qelvo::app
