// Standard streams, the terminal prompt, SIGINT/SIGTERM/SIGHUP and the private-file read on
// POSIX.

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/console/ReadResult.h"
#include "platform/console/StopState.h"
#include "platform/files/BoundedRead.h"

namespace qelvo::platform::console {

namespace {

// The standard streams found closed at start-up (now held open on /dev/null).
bool g_closed[3] = {false, false, false};

bool Absent(int fd) {
    return g_closed[fd] || (::fcntl(fd, F_GETFD) == -1 && errno == EBADF);
}

WriteResult WriteAll(int fd, std::string_view bytes) {
    if (Absent(fd))
        return {WriteResult::Failure::kAbsent, "the stream is closed"};
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EPIPE)
            return {WriteResult::Failure::kBrokenPipe, std::strerror(EPIPE)};
        if (n <= 0)
            return {WriteResult::Failure::kOther, std::strerror(n < 0 ? errno : EIO)};
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// The signal handler only writes the signal's number into a pipe; a watcher thread reads it
// and does the rest outside the handler.
int g_pipe[2] = {-1, -1};
std::thread g_watcher;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];

// The terminal's settings while a prompt has turned its echo off, for a signal that ends the
// process meanwhile to put back.
struct termios g_promptTerminal;
struct sigaction g_beforePrompt[std::size(kSignals)];

void RestoreTerminalAndDie(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_promptTerminal);
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Reads `fd` to its end into result.bytes, or sets result.status.
void ReadAll(int fd, std::size_t maxBytes, files::Content& result) {
    files::BoundedRead read = files::ReadBounded(fd, maxBytes);
    result.bytes = std::move(read.bytes);
    if (read.end == files::BoundedRead::End::kTooLarge) {
        result.status = files::ReadStatus::kTooLarge;
    } else if (read.end == files::BoundedRead::End::kFailed) {
        result.status = files::ReadStatus::kUnreadable;
        result.detail = std::strerror(read.error);
    }
}

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

// A stream closed at start is held open on /dev/null, so that no file or socket opened later
// takes its number (and gets the lines meant for the stream); it still counts as absent.
void UseParentConsole() {
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as every lower stream is open by now.
        g_closed[fd] = true;
        (void)::open("/dev/null", O_RDWR);
    }
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool HasDisplay() {
    const auto named = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (named("QT_QPA_PLATFORM")) {
        const std::string_view platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform.starts_with("xcb") && !platform.starts_with("wayland"))
            return true;  // offscreen, vnc, a framebuffer: no display server needed
    }
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

bool StreamAbsent(Stream stream) {
    return Absent(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO);
}

WriteResult WriteLine(Stream stream, std::string_view utf8) {
    std::string line(utf8);
    line += '\n';
    return WriteAll(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO, line);
}

void WriteErrorLine(std::string_view utf8) {
    (void)WriteLine(Stream::kErr, utf8);
}

bool StandardInputIsTerminal() {
    return !g_closed[STDIN_FILENO] && ::isatty(STDIN_FILENO);
}

files::Content ReadTerminalLine(std::string_view prompt, std::size_t maxBytes) {
    files::Content result;
    const bool quiet = ::tcgetattr(STDIN_FILENO, &g_promptTerminal) == 0;
    if (quiet) {
        struct sigaction action {};
        action.sa_handler = RestoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &g_beforePrompt[i]);
        struct termios silent = g_promptTerminal;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }
    // Only now: what is pasted as soon as the prompt shows must not be echoed.
    (void)WriteAll(STDERR_FILENO, prompt);
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = files::ReadStatus::kUnreadable;
            result.detail = std::strerror(errno);
            break;
        }
        if (n == 0 || c == '\n')
            break;
        if (result.bytes.size() == maxBytes) {
            result.status = files::ReadStatus::kTooLarge;
            break;
        }
        result.bytes += c;
    }
    if (quiet) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_promptTerminal);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_beforePrompt[i], nullptr);
    }
    (void)WriteAll(STDERR_FILENO, "\n");  // the Enter that the echo did not show
    SettleStandardInput(result);
    return result;
}

bool NamesStandardInput(std::string_view path) {
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

files::Content ReadPrivateFile(std::string_view path, std::size_t maxBytes) {
    if (!NamesStandardInput(path))
        return files::ReadOwnFile(std::string(path), maxBytes,
                                  {.followLink = true, .privateOnly = true});
    files::Content result;
    struct stat info {};
    if (g_closed[STDIN_FILENO]) {
        result.status = files::ReadStatus::kInputClosed;
    } else if (::fstat(STDIN_FILENO, &info) != 0) {
        const int error = errno;
        result.status =
            error == EBADF ? files::ReadStatus::kInputClosed : files::ReadStatus::kUnreadable;
        result.detail = std::strerror(error);
    } else if (S_ISDIR(info.st_mode)) {
        result.status = files::ReadStatus::kDirectory;
    } else {
        ReadAll(STDIN_FILENO, maxBytes, result);
    }
    SettleStandardInput(result);
    return result;
}

void InstallStopHandlers(StopRequests::State& state) {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0)
        return;  // without the pipe the signals keep their usual effect: the process ends
    g_watcher = std::thread([&state, in = g_pipe[0]] {
        unsigned char byte = 0;
        for (;;) {
            const ssize_t n = ::read(in, &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || byte == 0)
                return;
            state.Stop(byte == SIGHUP);
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

void RemoveStopHandlers() {
    if (g_pipe[1] < 0)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    const unsigned char quit = 0;
    (void)!::write(g_pipe[1], &quit, 1);
    g_watcher.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace qelvo::platform::console
