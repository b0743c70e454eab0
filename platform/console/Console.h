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

#include "platform/files/PrivateFiles.h"

namespace qelvo::platform::console {

enum class Stream { kOut, kErr };
struct WriteResult;

/// The program's arguments, its name first, in UTF-8 (on Windows from the UTF-16 command line,
/// not argv, which loses every character outside the ANSI code page).
[[nodiscard]] std::vector<std::string> Arguments(int argc, char** argv);

/// Makes the standard streams usable; once per process, before anything else opens a file.
/// Windows: a window program takes the console of the process that started it for each stream
/// not redirected. POSIX: a write to a closed pipe fails instead of ending the process, and a
/// stream closed at start stays absent (no file opened later takes its number).
void UseParentConsole();

/// Whether a window can be shown at all (POSIX: a display is named, or the toolkit is told to
/// draw elsewhere; without one it would abort the process). Windows: always.
[[nodiscard]] bool HasDisplay();

/// True when `stream` was never there, as for a program the system's scheduler starts:
/// Windows: no standard handle, or one that leads nowhere (invalid, not open, of no file,
/// pipe or console), once UseParentConsole found no console to take; POSIX: the descriptor
/// was closed at start (or is closed now). Nothing reads such a stream, so writing nothing to it is
/// no failure. A stream that is there and fails (a reader gone, a full disk) is not absent.
[[nodiscard]] bool StreamAbsent(Stream stream);

/// Writes `utf8` and a line break to `stream`: a console gets the characters (CR LF on
/// Windows), a file or pipe the bytes unchanged followed by LF. Fails with kAbsent when
/// StreamAbsent, kBrokenPipe when the reading end of a pipe is gone (`| head -1`), kOther when
/// not all of it could be written (a full disk).
WriteResult WriteLine(Stream stream, std::string_view utf8);

/// A line the person must see even where standard error reaches nobody: WriteLine to standard
/// error, or on Windows, when standard error is absent, the system's message box (the call
/// returns once it is dismissed).
void WriteErrorLine(std::string_view utf8);

/// True for "-" and for the paths that name this process's standard input (POSIX:
/// "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0").
[[nodiscard]] bool NamesStandardInput(std::string_view path);

/// True when standard input is a terminal (a console on Windows) that a user types into.
[[nodiscard]] bool StandardInputIsTerminal();

/// At a terminal: writes `prompt` to standard error and reads one line from standard input with
/// the echo off, as a password prompt does, then puts the terminal back (also when a signal
/// ends the process meanwhile) and ends the prompt's line. The content is the line without its
/// line break; kInputClosed when input ends before a line, kTooLarge past `maxBytes`.
[[nodiscard]] files::Content ReadTerminalLine(std::string_view prompt, std::size_t maxBytes);

/// Reads all of `path` (NamesStandardInput: standard input, until its end, whatever it is). A
/// path is read as ReadOwnFile reads a path the person named (a link followed, privateOnly):
/// refused when a folder, not a regular file, another user's, open to others on POSIX, or
/// larger than `maxBytes`.
[[nodiscard]] files::Content ReadPrivateFile(std::string_view path, std::size_t maxBytes);

/// How a write ended. True when everything was written.
struct WriteResult {
    enum class Failure { kNone, kAbsent, kBrokenPipe, kOther };
    Failure failure = Failure::kNone;
    std::string detail;  ///< kOther: the system's reason, in English
    explicit operator bool() const { return failure == Failure::kNone; }
};

/// The requests to stop: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C, Ctrl+Break, closing
/// the console and the end of the session on Windows. While the object lives such a request no
/// longer ends the process: it makes Stopped() true, wakes SleepFor, and calls `onStop` once on
/// a thread of the layer's own (never in a signal handler), so `onStop` may take locks. One
/// object at a time; the destructor restores the previous handling.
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

    struct State;  ///< the back-ends' own (StopState.h)

  private:
    std::unique_ptr<State> state_;
};

}  // namespace qelvo::platform::console
