#pragma once
// What the reader asks of the system about a database's files: one small file per platform
// (DatabaseFilesPosix.cpp, DatabaseFilesWin32.cpp). Private to platform/sqlite.

#include <cstdint>
#include <string>

namespace qelvo::platform::sqlite::detail {

struct FileFacts {
    enum class Kind { kFile, kMissing, kNotAFile, kNotYours, kUnreadable } kind = Kind::kMissing;
    std::string detail;  ///< the system's words for kUnreadable
    std::uint64_t size = 0;
    std::int64_t changed = 0;  ///< the last change, in the system's finest unit
    friend bool operator==(const FileFacts&, const FileFacts&) = default;
};

/// What is at `path` (UTF-8), links followed: a regular file of the current user, or why not.
[[nodiscard]] FileFacts Inspect(const std::string& path);

/// A new folder only the current user may enter, in the system's temporary folder; "" and
/// `problem` when none can be made.
[[nodiscard]] std::string MakePrivateTemporaryFolder(std::string& problem);

}  // namespace qelvo::platform::sqlite::detail
