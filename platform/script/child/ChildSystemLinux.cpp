// qelvo-script on Linux. Arguments: the parent's process id, the memory budget in bytes, the
// address-space cap in bytes; the stream is fd 3. The process dies with its parent, keeps no
// other inherited fd, has its address space capped, and after Confine may only read and write
// the stream, manage memory, read the clock and exit (seccomp with no_new_privs).

#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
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
    return true;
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
    for (int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise),
                     SCMP_SYS(clock_gettime), SCMP_SYS(gettimeofday), SCMP_SYS(exit),
                     SCMP_SYS(exit_group), SCMP_SYS(rt_sigreturn)})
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

bool WriteAll(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        ssize_t put = write(kStream, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace qelvo::platform::script::child
