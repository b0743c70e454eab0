#pragma once
// One writer at a time for a file of the user's own, across processes: the history's appends
// and rewrites from runs that meet (two runs at once, a run and the window).

#include <chrono>
#include <memory>
#include <string>

namespace qelvo::platform::files {

/// An exclusive lock on `path` + ".lock" (created 0600 in an existing folder, never removed):
/// flock on POSIX, LockFileEx on Windows, both released by the system when the process ends.
/// Waits at most `patience` for another holder; Held() then says whether it was had. A lock
/// that cannot be had costs the caller only the guard, never a hang.
class FileLock {
  public:
    FileLock(const std::string& path, std::chrono::milliseconds patience);
    ~FileLock();  // releases it
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    [[nodiscard]] bool Held() const;

    struct Handle;

  private:
    std::unique_ptr<Handle> handle_;
};

}  // namespace qelvo::platform::files
