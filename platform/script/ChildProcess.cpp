#include "platform/script/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/script/Protocol.h"

namespace qelvo::platform::script {

namespace {

using Clock = std::chrono::steady_clock;

// Room the child needs besides the heap's budget: its code, the C library, its stack.
constexpr std::size_t kAddressSpaceSlack = std::size_t{256} << 20;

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

Io SendAll(int fd, const char* p, std::size_t n, Clock::time_point deadline) {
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

// A new qelvo-script with our end of its stream, or null. posix_spawn, never a bare fork:
// the calling process has threads.
std::unique_ptr<ChildProcess> ChildProcess::Spawn(const ChildKey& key) {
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
    std::string cap = std::to_string(key.memory + kAddressSpaceSlack);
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
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, ends[0]));
}

pid_t ChildProcess::Kill() {
    kill(pid_, SIGKILL);
    settled_ = true;
    return pid_;
}

void ChildProcess::Collect(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Nothing to do: a child dies with the keeper's thread, which ends only with the program.
void ChildProcess::KeeperMade() {}

ChildProcess::~ChildProcess() {
    close(stream_);
    if (!settled_)
        ReapLater(Kill());
}

// One whole message into `body`: the answer is usually there after one blocking read.
ChildProcess::Io ChildProcess::Receive(std::string& body, Clock::time_point deadline) {
    protocol::Assembler answer(body);
    char chunk[1 << 16];
    bool blocking = ArmWait(deadline);
    for (;;) {
        ssize_t got;
        if (blocking) {
            blocking = false;  // the rest of a long answer waits through poll
            got = recv(stream_, chunk, sizeof chunk, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (Clock::now() >= deadline)
                    return Io::kTimedOut;
                continue;
            }
        } else {
            if (!Await(stream_, POLLIN, deadline))
                return Io::kTimedOut;
            got = recv(stream_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return Io::kBroken;
        if (auto state = answer.Add(chunk, static_cast<std::size_t>(got));
            state != protocol::Assembler::State::kMore)
            return state == protocol::Assembler::State::kWhole ? Io::kDone : Io::kBroken;
    }
}

bool ChildProcess::ArmWait(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0)
        return false;
    if (wait_ >= left && wait_ - left <= kWaitSlack)
        return true;
    auto wait = left + kWaitSlack / 2;
    timeval tv{static_cast<time_t>(wait.count() / 1000000),
               static_cast<suseconds_t>(wait.count() % 1000000)};
    if (setsockopt(stream_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        wait_ = {};
        return false;
    }
    wait_ = wait;
    return true;
}

ChildProcess::Result ChildProcess::Exchange(const std::string& request, std::string& answer,
                                            Clock::time_point deadline, int& status) {
    Io io = SendAll(stream_, request.data(), request.size(), deadline);
    if (io == Io::kDone)
        io = Receive(answer, deadline);
    if (io == Io::kDone)
        return Result::kAnswered;
    if (io == Io::kTimedOut)
        return Result::kTimedOut;  // the destructor kills it
    // The stream ends when the child does: its status tells how.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    settled_ = true;
    return Result::kDied;
}

std::string DefaultChildProgram() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "qelvo-script";
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + "qelvo-script";
}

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
