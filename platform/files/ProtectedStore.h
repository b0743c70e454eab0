#pragma once
// The user's secrets kept for the daily run, protected by the system for the current user: on
// Linux a file only the user can read in ConfigFolder() (0600 in a 0700 folder: the keyring is
// locked while nobody is logged in, which is when a timer runs), on Windows a file there
// encrypted for the user with DPAPI. The stored cookie and the notice channels' URLs (which
// hold keys) are two such files, one rule for both.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/PrivateFiles.h"

namespace qelvo::platform::files {

/// One protected file: its name and what a person is told of it.
struct ProtectedFile {
    std::string_view name;        ///< in ConfigFolder(); Windows adds ".dat"
    std::string_view what;        ///< "the cookie": for messages and DPAPI's description
    std::string_view storeAgain;  ///< the command that stores it anew, for a message
    std::size_t maxBytes;         ///< larger is not one we stored
};

/// Where `file` is kept, for the person (a path); empty when the folder is unknown.
[[nodiscard]] std::string ProtectedPlace(const ProtectedFile& file);

/// Keeps `bytes`, replacing what was kept, atomically: a failure leaves the old content.
Done StoreProtected(const ProtectedFile& file, std::string_view bytes);

/// The kept bytes; `done.missing` when none are kept. On Windows, a file sealed by another
/// user or on another machine is refused in words.
[[nodiscard]] Content LoadProtected(const ProtectedFile& file);

/// Removes the kept file; none kept is no error.
Done RemoveProtected(const ProtectedFile& file);

}  // namespace qelvo::platform::files
