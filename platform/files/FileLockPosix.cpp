#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/files/FileLock.h"

namespace qelvo::platform::files {

struct FileLock::Handle {
    int fd = -1;
    bool held = false;
};

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience)
    : handle_(std::make_unique<Handle>()) {
    const std::string lock = path + ".lock";
    handle_->fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle_->fd < 0)
        return;
    // Polled rather than blocking, so that the wait has an end.
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(handle_->fd, LOCK_EX | LOCK_NB) == 0) {
            handle_->held = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FileLock::~FileLock() {
    if (handle_->fd >= 0)
        ::close(handle_->fd);  // releases the lock
}

bool FileLock::Held() const {
    return handle_->held;
}

}  // namespace qelvo::platform::files
