#include "platform/files/BoundedRead.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qelvo::platform::files {

BoundedRead ReadBounded(int fd, std::size_t maxBytes, PastLimit past) {
    BoundedRead read;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            read.end = BoundedRead::End::kFailed;
            read.error = errno;
            return read;
        }
        if (n == 0)
            return read;
        const std::size_t room = maxBytes - read.bytes.size();
        read.bytes.append(buffer, std::min(static_cast<std::size_t>(n), room));
        if (static_cast<std::size_t>(n) > room) {
            read.end = BoundedRead::End::kTooLarge;
            if (past == PastLimit::kStop)
                return read;
        }
    }
}

}  // namespace qelvo::platform::files
