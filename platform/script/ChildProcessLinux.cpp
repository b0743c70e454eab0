// The engine processes on Linux: posix_spawn with a socket pair as the stream (fd 3 in the
// child), the address-space cap passed for the child to set on itself, SIGKILL and waitpid.
// The kernel kills a child when the thread that started it ends (the child asks for
// PR_SET_PDEATHSIG), and every child is started by the keeper's thread, which ends only with
// the program: no child outlives it. The child's own confinement is child/ChildSystemLinux.cpp's.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/script/ChildPlatform.h"
#include "platform/script/ChildProcess.h"

namespace qelvo::platform::script {

namespace {

using Clock = std::chrono::steady_clock;

// The first read of an answer blocks with the socket's receive time-out as the deadline,
// which saves a poll per call. The time-out is set only when it no longer lies within this of
// the time left (once per budget, in practice), so a call may overrun its deadline by this much.
constexpr std::chrono::microseconds kWaitSlack{1000};

int Remaining(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` or the deadline passes (false).
bool Await(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, Remaining(deadline));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;  // the following read or write reports the fault
    }
}

using Io = ChildProcess::Io;

Io SendBytes(int fd, const char* p, std::size_t n, Clock::time_point deadline) {
    while (n > 0) {
        ssize_t put = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put > 0) {
            p += put;
            n -= static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!Await(fd, POLLOUT, deadline))
                return Io::kTimedOut;
        } else {
            return Io::kBroken;
        }
    }
    return Io::kDone;
}

}  // namespace

struct ChildProcess::Native {
    pid_t pid;
    int stream;
    std::chrono::microseconds wait{0};  // the stream's receive time-out; 0: none set
};

void ChildProcess::NativeDeleter::operator()(Native* native) const {
    close(native->stream);
    delete native;
}

namespace {

// Sets the stream's receive time-out for a blocking read that ends near `deadline`, unless
// the one set is close enough; false when the read must wait through poll instead.
bool ArmWait(ChildProcess::Native& child, Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return false;
    if (child.wait >= left && child.wait - left <= kWaitSlack)
        return true;
    auto wait = left + kWaitSlack / 2;
    timeval tv{static_cast<time_t>(wait.count() / 1000000),
               static_cast<suseconds_t>(wait.count() % 1000000)};
    if (setsockopt(child.stream, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        child.wait = {};
        return false;
    }
    child.wait = wait;
    return true;
}

}  // namespace

// A new qelvo-script with our end of its stream, or null. posix_spawn, never a bare fork:
// the calling process has threads.
std::unique_ptr<ChildProcess> Spawn(const ChildKey& key) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    // Above the three standard fds, so that dup2 onto fd 3 always makes a new, inheritable fd.
    int theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    close(ends[1]);
    if (theirs < 0) {
        close(ends[0]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, theirs, 3);
    std::string program = key.program;
    std::string parent = std::to_string(getpid());
    std::string budget = std::to_string(key.memory);
    std::string cap = std::to_string(key.memory + kMemorySlack);
    char* argv[] = {program.data(), parent.data(), budget.data(), cap.data(), nullptr};
    // Only the time zone. With TZ unset the C library checks the zone file again on every
    // local-time conversion, which the child's sandbox forbids; with TZ set it reads it once.
    const char* zone = getenv("TZ");
    std::string tz = std::string("TZ=") + (zone && *zone ? zone : ":/etc/localtime");
    char* envp[] = {tz.data(), nullptr};
    pid_t pid = -1;
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(theirs);
    if (failed != 0) {
        close(ends[0]);
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(
        new ChildProcess(pid, new ChildProcess::Native{pid, ends[0]}));
}

Io SendAll(ChildProcess::Native& child, const std::string& bytes, Clock::time_point deadline) {
    return SendBytes(child.stream, bytes.data(), bytes.size(), deadline);
}

// The first read of an answer usually finds it after one blocking read, the socket's receive
// time-out standing for the deadline; a read that finds nothing yet waits through poll.
Io ReceiveSome(ChildProcess::Native& child, char* to, std::size_t size, std::size_t& got,
               Clock::time_point deadline) {
    bool blocking = ArmWait(child, deadline);
    for (;;) {
        ssize_t n;
        if (blocking) {
            blocking = false;
            n = recv(child.stream, to, size, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (Clock::now() >= deadline)
                    return Io::kTimedOut;
                continue;
            }
        } else {
            if (!Await(child.stream, POLLIN, deadline))
                return Io::kTimedOut;
            n = recv(child.stream, to, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Io::kBroken;
        got = static_cast<std::size_t>(n);
        return Io::kDone;
    }
}

long Kill(ChildProcess::Native& child) {
    // Lowest priority first: a dying child frees its whole heap, and at its old priority it
    // would preempt whatever runs on the CPU it last ran on, often the thread that used it
    // (measured: 0.3 ms of the Parse that let the previous engine go).
    setpriority(PRIO_PROCESS, static_cast<id_t>(child.pid), 19);
    kill(child.pid, SIGKILL);
    return child.pid;
}

int AwaitEnd(ChildProcess::Native& child) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

void Collect(long pid) {
    while (waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Nothing to do: a child dies with the keeper's thread, which ends only with the program.
void KeeperMade() {}

const char kChildProgramFile[] = "qelvo-script";

bool Runnable(const std::string& program) {
    return access(program.c_str(), X_OK) == 0;
}

std::string Ended(int status) {
    if (WIFSIGNALED(status))
        return "the script engine's process ended on signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status))
        return "the script engine's process ended with status " +
               std::to_string(WEXITSTATUS(status));
    return "the script engine's process ended";
}

}  // namespace qelvo::platform::script
