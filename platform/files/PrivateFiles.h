#pragma once
// Files that belong to the current user alone: the stored cookie and the history of runs.
// Each is replaced whole (atomically) or appended to, never followed through a symbolic link,
// and refused when it or its folder belongs to someone else.

#include <cstddef>
#include <functional>
#include <string>

namespace qelvo::platform::files {

/// Where the program keeps what must outlive a run. Linux: $XDG_CONFIG_HOME/qelvo (else
/// ~/.config/qelvo) and $XDG_STATE_HOME/qelvo (else ~/.local/state/qelvo); an XDG variable that
/// is not an absolute path is ignored. Windows: %LOCALAPPDATA%\Qelvo for both. Empty when the
/// home or profile folder is unknown.
[[nodiscard]] std::string ConfigFolder();
[[nodiscard]] std::string StateFolder();
/// The folder ConfigFolder() is in: $XDG_CONFIG_HOME, else ~/.config (Windows:
/// %LOCALAPPDATA%), where other programs' settings live too.
[[nodiscard]] std::string ConfigHome();
/// Where other programs keep their users' profiles: Linux: the home folder ($HOME); Windows:
/// the roaming application data (%APPDATA%). Empty when unknown.
[[nodiscard]] std::string ProgramsHome();

/// The outcome of an operation; `problem` says in English what went wrong and names the path.
struct Done {
    bool ok = true;
    bool missing = false;  ///< the file (or its folder) does not exist; `ok` is then false
    std::string problem;
};

/// Creates `folder` and its missing parents; one it creates gets mode 0700. Refuses a folder
/// that is a symbolic link, not a folder, or belongs to another user.
Done MakePrivateFolder(const std::string& folder);

/// Why a read gave no bytes.
enum class ReadStatus {
    kOk,
    kMissing,       ///< no such file (or a folder on its path is missing)
    kDirectory,     ///< a folder, not a file
    kNotAFile,      ///< a pipe, a device or a socket: not a file that holds its bytes
    kLink,          ///< a symbolic link (or reparse point), not followed
    kNotYours,      ///< a file owned by another user
    kOpenToOthers,  ///< POSIX, OwnFileRules::privateOnly: its group or others may read it
    kTooLarge,      ///< more than `maxBytes`
    kUnreadable,    ///< could not be opened or read (permissions, I/O error)
    kInputClosed,   ///< standard input asked for, and there is none at all (console's reader)
};

/// What a read gave: the whole content, or why none (`done.problem` in English naming the
/// path; `status` for a caller with words of its own; `detail` the system's reason, if any).
struct Content {
    Done done;
    std::string bytes;
    ReadStatus status = ReadStatus::kOk;
    std::string detail;
};

/// What a reader asks beyond "a regular file of the user's own, at most maxBytes".
struct OwnFileRules {
    /// A path the person named may lead through a link; the program's own files never do.
    bool followLink = false;
    /// POSIX: refuse a file its group or others may read, as ssh refuses a private key (on
    /// Windows the folder's access list keeps files private).
    bool privateOnly = false;
};

/// The whole of `path`, at most `maxBytes`. Refuses a symbolic link (unless `rules` follow
/// one), anything but a regular file (a pipe without a writer never blocks), a file of
/// another user, and more than `maxBytes`.
[[nodiscard]] Content ReadOwnFile(const std::string& path, std::size_t maxBytes,
                                  OwnFileRules rules = {});

/// Replaces `path` by `bytes` atomically: a temporary file in the same folder (mode 0600) is
/// written, flushed to the disk and renamed over `path`, so a crash leaves the old content or
/// the new, never a part. The folder must exist (MakePrivateFolder); a `path` that is a link
/// or another user's file is refused and left alone.
Done ReplaceContent(const std::string& path, const std::string& bytes);

/// Appends `bytes` to `path` (created with mode 0600) in one write and flushes it; a crash
/// costs at most these bytes. Refuses as ReplaceContent does.
Done AppendToFile(const std::string& path, const std::string& bytes);

/// Removes `path`; one that does not exist is no error. A link is removed, not followed.
Done RemoveFile(const std::string& path);

/// Renames `path` to `aside` (replacing it), so that a damaged file is kept for a person to
/// look at and stops being read.
Done SetAside(const std::string& path, const std::string& aside);

/// Seams for tests. Not for the system's code.
namespace testing {
/// Called by ReplaceContent after the temporary file is written and flushed, before the rename
/// (a test ends the process there to show what a crash leaves). Empty: nothing.
void SetBeforeRenameHook(std::function<void()> hook);
}  // namespace testing

}  // namespace qelvo::platform::files
