#include <windows.h>

#include <thread>

#include "platform/codepage/WideWin32.h"
#include "platform/files/FileLock.h"

namespace qelvo::platform::files {

struct FileLock::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool held = false;
};

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience)
    : handle_(std::make_unique<Handle>()) {
    handle_->file =
        ::CreateFileW(codepage::Wide(path + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_->file == INVALID_HANDLE_VALUE)
        return;
    // Polled rather than blocking, so that the wait has an end.
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        OVERLAPPED at{};
        if (::LockFileEx(handle_->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                         0, &at)) {
            handle_->held = true;
            return;
        }
        if (std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FileLock::~FileLock() {
    if (handle_->file != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle_->file);  // releases the lock
}

bool FileLock::Held() const {
    return handle_->held;
}

}  // namespace qelvo::platform::files
