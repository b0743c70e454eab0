// qelvo-script on Windows. Arguments: the name of the pipe to open as the stream, the memory
// budget in bytes. The parent has put the process, still suspended, into a job of its own
// (ChildProcessWin32.cpp says what the job enforces).
//
// Confine then sets the process mitigation policies that fit a process which only computes:
// no dynamic code, no legacy extension points, no images from remote or low-integrity
// locations (the parent asks for these at creation already), no win32k system calls (child
// processes are the job's to refuse). A policy refused here (security software may refuse a
// change at run time) leaves the process less confined but running: refusing to start would
// leave the program with no engine at all on that machine. What is not
// done: no restricted token, lowered integrity level or app container, so the process keeps
// its user's file, registry and network rights (nothing in it offers a script that access;
// on Linux seccomp takes it away). Under Wine the mitigation policies are accepted without
// effect; the allocator's budget and the parent's time limit still hold.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/script/child/ChildSystem.h"

namespace qelvo::platform::script::child {

namespace {

HANDLE stream = INVALID_HANDLE_VALUE;

void Apply(PROCESS_MITIGATION_POLICY which, void* policy, std::size_t size) {
    (void)SetProcessMitigationPolicy(which, policy, size);
}

}  // namespace

bool Prepare(int argc, char** argv, std::size_t& budget) {
    if (argc != 3)
        return false;
    // A crash ends the process at once: no dialog, no debugger waiting for a user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    budget = std::strtoull(argv[2], nullptr, 10);
    // The pipe is opened by name, so that the parent hands no handle down: a process it
    // starts at the same time on another thread cannot inherit the stream.
    stream = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    return stream != INVALID_HANDLE_VALUE;
}

bool LimitResources() {
    return true;  // the job's memory limit, set by the parent before the process ran
}

bool Confine() {
    PROCESS_MITIGATION_DYNAMIC_CODE_POLICY code{};
    code.ProhibitDynamicCode = 1;
    PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extensions{};
    extensions.DisableExtensionPoints = 1;
    PROCESS_MITIGATION_IMAGE_LOAD_POLICY images{};
    images.NoRemoteImages = 1;
    images.NoLowMandatoryLabelImages = 1;
    PROCESS_MITIGATION_SYSTEM_CALL_DISABLE_POLICY win32k{};
    win32k.DisallowWin32kSystemCalls = 1;
    Apply(ProcessDynamicCodePolicy, &code, sizeof code);
    Apply(ProcessExtensionPointDisablePolicy, &extensions, sizeof extensions);
    Apply(ProcessImageLoadPolicy, &images, sizeof images);
    Apply(ProcessSystemCallDisablePolicy, &win32k, sizeof win32k);
    return true;
}

std::size_t ReadSome(void* to, std::size_t n) {
    DWORD got = 0;
    DWORD ask = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    if (!ReadFile(stream, to, ask, &got, nullptr))
        return 0;
    return got;
}

// Sent at once: no timer here could send kept answers behind a slow one.
bool Send(const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        DWORD put = 0;
        DWORD ask = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        if (!WriteFile(stream, p, ask, &put, nullptr) || put == 0)
            return false;
        p += put;
        n -= put;
    }
    return true;
}

bool Flush() {
    return true;
}

}  // namespace qelvo::platform::script::child
