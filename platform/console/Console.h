#pragma once
// The console side of a run without a window: lines of UTF-8 text on standard output and
// error, the requests to stop the process, and the read of a file meant for its owner alone.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform::console {

/// The program's arguments, its name first, in UTF-8. POSIX: argv as given. Windows: the
/// command line as the system keeps it (UTF-16), not argv, which holds it in the ANSI code page
/// and loses every character outside it.
[[nodiscard]] std::vector<std::string> Arguments(int argc, char** argv);

/// Makes the standard streams usable before the first WriteLine. On Windows a program without
/// a console of its own (a window program) attaches to the console of the process that started
/// it, for each stream that is not redirected. On POSIX a write to a closed pipe then fails
/// instead of ending the process (SIGPIPE is ignored), and a standard stream that was closed
/// is held open on /dev/null, so that no file or socket opened later takes its number (and
/// gets the lines meant for the stream); it still counts as closed. Once per process, before
/// anything else opens a descriptor.
void UseParentConsole();

/// Whether a window can be shown at all. POSIX: a display is named (DISPLAY or
/// WAYLAND_DISPLAY), or the toolkit is told to draw somewhere else (QT_QPA_PLATFORM other
/// than xcb or wayland); without one the toolkit would abort the process. Windows: always.
[[nodiscard]] bool HasDisplay();

enum class Stream { kOut, kErr };

/// How a write ended. True when everything was written.
struct WriteResult {
    enum class Failure { kNone, kBrokenPipe, kOther };
    Failure failure = Failure::kNone;
    std::string detail;  ///< kOther: the system's reason, in English
    explicit operator bool() const { return failure == Failure::kNone; }
};

/// Writes `utf8` and a line break to `stream`: a console gets the characters (CR LF on
/// Windows), a file or pipe the bytes unchanged followed by LF. kBrokenPipe when the reading
/// end of a pipe is gone (`| head -1`), kOther when not all of it could be written (full disk,
/// a closed stream, no stream at all).
WriteResult WriteLine(Stream stream, std::string_view utf8);

/// A line the person must see even where standard error reaches nobody: WriteLine to standard
/// error. On Windows a window program started without a console to attach to (from Explorer or
/// the Start menu) and without redirected output has no standard error at all: the line is then
/// shown in the system's message box, and the call returns once the box is dismissed.
void WriteErrorLine(std::string_view utf8);

enum class ReadStatus {
    kOk,
    kMissing,       ///< no such file (or a folder on its path is missing)
    kDirectory,     ///< a folder, not a file
    kNotAFile,      ///< a pipe, a device or a socket: not a file that holds its bytes
    kUnreadable,    ///< could not be opened or read (permissions, I/O error)
    kTooLarge,      ///< more than `maxBytes`
    kOpenToOthers,  ///< POSIX: a regular file that its group or others may read
    kNotYours,      ///< POSIX: a regular file owned by another user
    kInputClosed,   ///< standard input asked for, and there is none at all
};

struct FileContent {
    ReadStatus status = ReadStatus::kOk;
    std::string bytes;   ///< kOk: the whole content, as stored
    std::string detail;  ///< kUnreadable: the system's reason, in English
};

/// True for "-" and for the paths that name this process's standard input (POSIX:
/// "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0").
[[nodiscard]] bool NamesStandardInput(std::string_view path);

/// True when standard input is a terminal (a console on Windows) that a user types into.
[[nodiscard]] bool StandardInputIsTerminal();

/// At a terminal: writes `prompt` to standard error and reads one line from standard input with
/// the echo off, as a password prompt does, then puts the terminal back (also when a signal
/// ends the process meanwhile) and ends the prompt's line. The content is the line without its
/// line break; kInputClosed when input ends before a line, kTooLarge past `maxBytes`.
[[nodiscard]] FileContent ReadTerminalLine(std::string_view prompt, std::size_t maxBytes);

/// Reads all of `path` (NamesStandardInput: standard input, until its end). Refuses a folder,
/// anything but a regular file (a pipe is opened without waiting for a writer, so one without
/// any never blocks), more than `maxBytes`, and on POSIX a file that another user owns or whose
/// mode lets its group or others read it (as ssh refuses a private key). Standard input is read
/// whatever it is. Windows files have no such mode bits: their folder's access list keeps them
/// private.
[[nodiscard]] FileContent ReadPrivateFile(std::string_view path, std::size_t maxBytes);

/// The requests to stop: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break, closing
/// the console and the end of the session (logoff, shutdown) on Windows. While the object lives
/// such a request no longer ends the process: it makes Stopped() true, wakes SleepFor, and calls
/// `onStop` once, on a thread of the layer's own (never in a signal handler), so `onStop` may take
/// locks. One object at a time; the destructor restores the previous handling.
class StopRequests {
  public:
    explicit StopRequests(std::function<void()> onStop = {});
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    [[nodiscard]] bool Stopped() const;
    /// True when the stop came from a hang-up (SIGHUP: the terminal or session went away).
    [[nodiscard]] bool HungUp() const;
    /// Sleeps for `duration` or until a stop request, whichever comes first; true when the time
    /// was over, false on a stop (also one that came before the call).
    bool SleepFor(std::chrono::microseconds duration);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace qelvo::platform::console
