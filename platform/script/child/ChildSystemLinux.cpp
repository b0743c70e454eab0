// qelvo-script on Linux. Arguments: the parent's process id, the memory budget in bytes, the
// address-space cap in bytes; the stream is fd 3. The process dies with its parent, keeps no
// other inherited fd, has its address space capped, and after Confine may only read and write
// the stream, manage memory, read the clock, run the timer that sends kept answers and exit
// (seccomp with no_new_privs).

#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/script/child/ChildSystem.h"

namespace qelvo::platform::script::child {

namespace {

constexpr int kStream = 3;
rlim_t addressSpace = 0;

void CloseInheritedFds() {
    if (syscall(SYS_close_range, kStream + 1, ~0U, 0) == 0)
        return;
    long most = sysconf(_SC_OPEN_MAX);
    for (long fd = kStream + 1; fd < (most > 0 ? most : 1024); ++fd)
        close(static_cast<int>(fd));
}

// Answers kept for the parent and the part of them sent. Touched by the main code only with
// SIGALRM blocked, so the handler always finds them whole.
std::string outbox;
std::size_t sent = 0;
bool timing = false;  // the timer that sends them runs
volatile sig_atomic_t broken = 0;
sigset_t alarmOnly;

// How often kept answers go out while the rest of a request's are still being worked out: the
// parent gives each answer a budget of its own, so none may wait long behind a slow one.
constexpr suseconds_t kSendEveryUs = 5000;
// Kept answers never grow past this: a long answer is not copied, but written at once.
constexpr std::size_t kKeepAtMost = std::size_t{64} << 10;

// All of [p, p + n) to the parent, unless the stream has broken.
void Write(const char* p, std::size_t n) {
    while (!broken && n > 0) {
        ssize_t put = write(kStream, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            broken = 1;
        } else {
            p += put;
            n -= static_cast<std::size_t>(put);
        }
    }
}

void SendKept() {
    Write(outbox.data() + sent, outbox.size() - sent);
    sent = outbox.size();
}

void OnAlarm(int) {
    const int saved = errno;
    SendKept();
    errno = saved;
}

bool PrepareSending() {
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    return sigaction(SIGALRM, &action, nullptr) == 0;
}

void SetTimer(suseconds_t every) {
    itimerval timer{{0, every}, {0, every}};
    setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

bool Prepare(int argc, char** argv, std::size_t& budget) {
    if (argc != 4)
        return false;
    pid_t parent = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));
    budget = std::strtoull(argv[2], nullptr, 10);
    addressSpace = std::strtoull(argv[3], nullptr, 10);
    // A parent gone before the next line would never send the signal.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        return false;
    CloseInheritedFds();
    return PrepareSending();
}

bool LimitResources() {
    rlimit space{addressSpace, addressSpace};
    if (setrlimit(RLIMIT_AS, &space) != 0)
        return false;
    // The C library reads the zone file once; later local-time conversions need no file.
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return true;
}

bool Confine() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (!filter)
        return false;
    bool ok = seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 1) == 0;
    // The stream, and nothing else, may be read and written.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(read), 1,
                                SCMP_A0(SCMP_CMP_EQ, kStream)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(write), 1,
                                SCMP_A0(SCMP_CMP_EQ, kStream)) == 0;
    // Memory, never executable.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    for (int call :
         {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise),
          SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(exit), SCMP_SYS(exit_group),
          SCMP_SYS(rt_sigreturn), SCMP_SYS(rt_sigprocmask), SCMP_SYS(setitimer)})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

std::size_t ReadSome(void* to, std::size_t n) {
    ssize_t got;
    do {
        got = read(kStream, to, n);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// Kept, to go out with the request's other answers: one write (and one wake of the parent)
// per request instead of one per answer.
bool Send(const std::string& bytes) {
    sigprocmask(SIG_BLOCK, &alarmOnly, nullptr);
    if (sent == outbox.size()) {  // all sent already, by the timer or a long answer
        outbox.clear();
        sent = 0;
    }
    if (outbox.size() + bytes.size() > kKeepAtMost) {
        SendKept();
        Write(bytes.data(), bytes.size());
    } else {
        if (!timing)
            SetTimer(kSendEveryUs);
        timing = true;
        outbox += bytes;
    }
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    return !broken;
}

bool Flush() {
    sigprocmask(SIG_BLOCK, &alarmOnly, nullptr);
    if (timing)
        SetTimer(0);
    timing = false;
    SendKept();
    outbox.clear();
    sent = 0;
    sigprocmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    return !broken;
}

}  // namespace qelvo::platform::script::child
