#pragma once
// The one bounded read loop: an open file, pipe or standard input read to its end, never more
// than the caller's limit kept. Every reader of a file of the user's own, and of a child's
// output, reads through it.

#include <cstddef>
#include <string>

namespace qelvo::platform::files {

struct BoundedRead {
    enum class End {
        kEnd,       ///< the end of the input came
        kTooLarge,  ///< more than `maxBytes` came
        kFailed,    ///< a read failed
    };
    End end = End::kEnd;
    /// What was read, at most `maxBytes`: all of it at kEnd, the start of it otherwise (a
    /// caller that wants all or nothing drops it).
    std::string bytes;
    int error = 0;  ///< kFailed: errno, or on Windows GetLastError()
};

/// What a read past `maxBytes` does: stop there, or go on to the end of the input and keep
/// the first `maxBytes` (a child that writes more would block on a full pipe, never end).
enum class PastLimit { kStop, kDrain };

/// Reads the descriptor `fd` (POSIX) to its end; a read interrupted by a signal is retried.
[[nodiscard]] BoundedRead ReadBounded(int fd, std::size_t maxBytes,
                                      PastLimit past = PastLimit::kStop);

/// Reads the Windows HANDLE `handle` to its end; a pipe whose writer has closed its end is at
/// its end (ERROR_BROKEN_PIPE), not failed.
[[nodiscard]] BoundedRead ReadBounded(void* handle, std::size_t maxBytes,
                                      PastLimit past = PastLimit::kStop);

}  // namespace qelvo::platform::files
