// Standard streams, SIGINT/SIGTERM and the private-file read on POSIX.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/console/StopState.h"

namespace qelvo::platform::console {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The signal handler only writes the signal's number into a pipe; a watcher thread reads it
// and does the rest outside the handler.
int g_pipe[2] = {-1, -1};
std::thread g_watcher;
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

// Reads `fd` to its end into result.bytes, or sets result.status.
void ReadAll(int fd, std::size_t maxBytes, FileContent& result) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.status = ReadStatus::kUnreadable;
            result.detail = std::strerror(errno);
            return;
        }
        if (n == 0)
            return;
        if (result.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            result.status = ReadStatus::kTooLarge;
            return;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void UseParentConsole() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool WriteLine(Stream stream, std::string_view utf8) {
    std::string line(utf8);
    line += '\n';
    return WriteAll(stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO, line);
}

bool NamesStandardInput(std::string_view path) {
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

FileContent ReadPrivateFile(std::string_view path, std::size_t maxBytes) {
    FileContent result;
    int fd = STDIN_FILENO;
    const bool standardInput = NamesStandardInput(path);
    if (!standardInput) {
        // O_NONBLOCK: opening a pipe that nobody writes to would wait for a writer for ever.
        fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            result.status = error == ENOENT || error == ENOTDIR ? ReadStatus::kMissing
                            : error == EISDIR                   ? ReadStatus::kDirectory
                            : error == ENXIO                    ? ReadStatus::kNotAFile
                                                                : ReadStatus::kUnreadable;
            result.detail = std::strerror(error);
            return result;
        }
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        result.status =
            standardInput && error == EBADF ? ReadStatus::kInputClosed : ReadStatus::kUnreadable;
        result.detail = std::strerror(error);
    } else if (S_ISDIR(info.st_mode)) {
        result.status = ReadStatus::kDirectory;
    } else if (standardInput) {
        ReadAll(fd, maxBytes, result);
    } else if (!S_ISREG(info.st_mode)) {
        result.status = ReadStatus::kNotAFile;
    } else if (info.st_uid != ::geteuid()) {
        result.status = ReadStatus::kNotYours;
    } else if (info.st_mode & (S_IRGRP | S_IROTH)) {
        result.status = ReadStatus::kOpenToOthers;
    } else {
        ReadAll(fd, maxBytes, result);
    }
    if (!standardInput)
        ::close(fd);
    if (result.status != ReadStatus::kOk)
        result.bytes.clear();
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
            state.Stop();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

void RemoveStopHandlers() {
    if (g_pipe[1] < 0)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    const unsigned char quit = 0;
    (void)!::write(g_pipe[1], &quit, 1);
    g_watcher.join();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

}  // namespace qelvo::platform::console
