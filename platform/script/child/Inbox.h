#pragma once
// The requests qelvo-script reads from its parent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/script/Protocol.h"
#include "platform/script/child/ChildSystem.h"

namespace qelvo::platform::script::child {

// Requests come in through one buffer: a request that fits, the usual case, costs one read,
// not one for its length and one for its body.
class Inbox {
  public:
    // The next request's body into `body`; false when the stream ends or breaks.
    bool Next(std::string& body) {
        std::uint32_t length = 0;
        for (;;) {
            if (end_ - start_ >= 4) {
                length =
                    protocol::BodyLength(reinterpret_cast<const unsigned char*>(&buffer_[start_]));
                if (length > protocol::kLongestBody) {
                    oversized_ = true;
                    return false;
                }
                break;
            }
            if (!Fill())
                return false;
        }
        start_ += 4;
        std::size_t have = std::min<std::size_t>(end_ - start_, length);
        body.assign(&buffer_[start_], have);
        start_ += have;
        if (have < length) {
            // A long request: the rest straight into the body.
            body.resize(length);
            if (!ReadAll(body.data() + have, length - have))
                return false;
        }
        return true;
    }

    /// Whether Next failed on a length no peer of ours sends.
    [[nodiscard]] bool oversized() const { return oversized_; }

  private:
    bool Fill() {
        if (start_ == end_) {
            start_ = end_ = 0;
        } else if (start_ > 0) {
            std::memmove(buffer_, buffer_ + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        std::size_t got = ReadSome(buffer_ + end_, sizeof buffer_ - end_);
        end_ += got;
        return got > 0;
    }

    static bool ReadAll(char* p, std::size_t n) {
        while (n > 0) {
            std::size_t got = ReadSome(p, n);
            if (got == 0)
                return false;
            p += got;
            n -= got;
        }
        return true;
    }

    char buffer_[1 << 16];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool oversized_ = false;
};

}  // namespace qelvo::platform::script::child
