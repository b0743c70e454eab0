// The engine processes on Windows. Each child runs in a job object of its own, made before the
// child's first instruction (it is created suspended): the job caps the process's memory at
// the budget plus kMemorySlack, allows one active process (the child can start no other),
// denies it the desktop's shared state (clipboard, global atoms, other processes' windows,
// desktop switch, system settings; not when the program itself runs in a job, see Launch),
// ends it on an unhandled exception, and kills it when our handle to the job closes, which the
// system does for us when the program ends however it ends. No handle is inherited: the child
// opens the pipe by its name; only this user may open it, and only one client can connect,
// which must be that child.
//
// A call waits on overlapped pipe I/O up to its deadline; past it the job is terminated, and a
// child that ends fails the call with its exit code or exception.
//
// Under Wine (the CI) kill on close and termination at the deadline hold (tested); the job's
// limits are accepted but Wine reports none of them back, so whether they take effect there is
// not checked.

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/codepage/WideWin32.h"
#include "platform/script/ChildPlatform.h"
#include "platform/script/ChildProcess.h"
#include "platform/script/ChildWin32.h"

namespace qelvo::platform::script {

namespace {

using Clock = std::chrono::steady_clock;

// How long a new process may take to open its pipe: a process start, not a script's time.
constexpr std::chrono::seconds kConnectTime{10};
// The exit code of a child ended by its parent.
constexpr UINT kKilled = 0xDEAD;

DWORD Remaining(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : left >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(left);
}

using Io = ChildProcess::Io;
using codepage::Wide;

// One overlapped read or write of `pipe`, waited for until the deadline; the operation is
// cancelled (and its end awaited, since it writes into `data`) when the deadline passes.
Io Transfer(HANDLE pipe, bool write, char* data, DWORD size, DWORD& done,
            Clock::time_point deadline) {
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!o.hEvent)
        return Io::kBroken;
    BOOL ok =
        write ? WriteFile(pipe, data, size, nullptr, &o) : ReadFile(pipe, data, size, nullptr, &o);
    Io io = Io::kDone;
    if (!ok && GetLastError() != ERROR_IO_PENDING) {
        io = Io::kBroken;
    } else if (WaitForSingleObject(o.hEvent, Remaining(deadline)) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &o);
        io = Io::kTimedOut;
    }
    if (io != Io::kBroken && !GetOverlappedResult(pipe, &o, &done, TRUE))
        io = io == Io::kTimedOut ? io : Io::kBroken;
    else if (io == Io::kDone && done == 0)
        io = Io::kBroken;
    CloseHandle(o.hEvent);
    return io;
}

Io SendBytes(HANDLE pipe, const std::string& bytes, Clock::time_point deadline) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        DWORD done = 0;
        DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 20));
        Io io = Transfer(pipe, true, const_cast<char*>(bytes.data() + at), size, done, deadline);
        if (io != Io::kDone)
            return io;
        at += done;
    }
    return Io::kDone;
}

// Closes whichever of the handles are open; closing the job kills what runs in it.
void CloseAll(std::initializer_list<HANDLE> handles) {
    for (HANDLE h : handles)
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
}

// Waits for the child to open its pipe, and checks that the client is that child.
bool AwaitClient(HANDLE pipe, HANDLE process, DWORD pid) {
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!o.hEvent)
        return false;
    bool connected = ConnectNamedPipe(pipe, &o) != 0 || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected && GetLastError() == ERROR_IO_PENDING) {
        // The child ending first (a bad start) ends the wait too.
        HANDLE either[] = {o.hEvent, process};
        DWORD which = WaitForMultipleObjects(2, either, FALSE,
                                             static_cast<DWORD>(kConnectTime.count() * 1000));
        DWORD ignored = 0;
        if (which != WAIT_OBJECT_0)
            CancelIoEx(pipe, &o);
        connected = GetOverlappedResult(pipe, &o, &ignored, TRUE) != 0;
    }
    CloseHandle(o.hEvent);
    ULONG client = 0;
    return connected && GetNamedPipeClientProcessId(pipe, &client) && client == pid;
}

// A process between its creation and its assignment to its job is in no job: a program
// ending then would leave it suspended for ever. So the program's exit waits for a creation
// under way and lets none begin after it (a program killed from outside can still leave one).
std::mutex& CreationMutex() {
    static auto* creation = new std::mutex();  // never destroyed: used at exit
    return *creation;
}
bool exiting = false;  // guarded by CreationMutex()

void BlockCreation() {
    std::lock_guard lock(CreationMutex());
    exiting = true;
}

struct Started {
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE pipe = nullptr;
    DWORD pid = 0;
};

// Mitigation policies the child gets from its first instruction, so that nothing it runs
// (or security software refusing a change at run time) can leave them off. Win32k system calls
// are turned off by the child itself once started (child/ChildSystemWin32.cpp): set at
// creation, that would also refuse a system library that touches them while it loads.
constexpr DWORD64 kCreationMitigations =
    PROCESS_CREATION_MITIGATION_POLICY_PROHIBIT_DYNAMIC_CODE_ALWAYS_ON |
    PROCESS_CREATION_MITIGATION_POLICY_EXTENSION_POINT_DISABLE_ALWAYS_ON |
    PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_REMOTE_ALWAYS_ON |
    PROCESS_CREATION_MITIGATION_POLICY_IMAGE_LOAD_NO_LOW_LABEL_ALWAYS_ON;

// Whether this program runs in a job already (Task Scheduler runs its tasks in one).
bool InAJob() {
    BOOL in = FALSE;
    return IsProcessInJob(GetCurrentProcess(), nullptr, &in) && in;
}

// `program` created suspended in `job`, with the creation mitigations when `mitigations`.
// DETACHED_PROCESS: no console at all, where CREATE_NO_WINDOW would start a hidden console
// host process beside every child. Caller holds CreationMutex().
bool Create(const std::wstring& program, std::wstring command, HANDLE job, bool mitigations,
            PROCESS_INFORMATION& info) {
    const DWORD count = mitigations ? 2 : 1;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    std::string space(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(space.data());
    if (!InitializeProcThreadAttributeList(attributes, count, 0, &size))
        return false;
    DWORD64 policy = kCreationMitigations;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    // No standard handles: the child's output goes nowhere, and it holds none of ours.
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = attributes;
    const bool created =
        UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job,
                                  nullptr, nullptr) &&
        (!mitigations ||
         UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_MITIGATION_POLICY, &policy,
                                   sizeof policy, nullptr, nullptr)) &&
        CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                       CREATE_SUSPENDED | DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                       nullptr, &startup.StartupInfo, &info);
    DeleteProcThreadAttributeList(attributes);
    return created;
}

// A new qelvo-script.exe in its job, connected to our end of its pipe; nothing on failure.
std::optional<Started> Launch(const ChildKey& key) {
    static std::atomic<unsigned> serial{0};
    const std::wstring program = Wide(key.program);
    if (program.empty())
        return std::nullopt;
    std::wstring name = L"\\\\.\\pipe\\qelvo-script-" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(serial++) + L"-" + std::to_wstring(GetTickCount64());
    Started s;
    s.pipe = NewChildPipe(name);
    if (s.pipe == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::wstring command =
        L"\"" + program + L"\" " + name + L" " + std::to_wstring(key.memory);
    PROCESS_INFORMATION info{};
    std::unique_lock creation(CreationMutex());
    bool created = false;
    // A program already in a job can put its child into a job of ours only as a nested job, and
    // only if neither job restricts the desktop: then the child goes without, the desktop left
    // to its own lockdown of win32k. Mitigations that security software refuses at creation
    // are left to the child to try again at run time.
    for (const bool uiLimits : {true, false}) {
        s.job = NewChildJob(key.memory, uiLimits);
        if (!s.job)
            break;
        created = !exiting && (Create(program, command, s.job, true, info) ||
                               Create(program, command, s.job, false, info));
        if (created || exiting || !InAJob())
            break;
        CloseHandle(s.job);
        s.job = nullptr;
    }
    if (!created) {
        CloseAll({s.job, s.pipe});
        return std::nullopt;
    }
    s.process = info.hProcess;
    s.pid = info.dwProcessId;
    // Where the attribute list put it in the job already, a second assignment is not made: it
    // is an error on some systems. Wine answers no membership at all, so it is assigned there.
    BOOL inJob = FALSE;
    if (!(IsProcessInJob(s.process, s.job, &inJob) && inJob) &&
        !AssignProcessToJobObject(s.job, s.process)) {
        TerminateProcess(s.process, kKilled);
        CloseAll({info.hThread, s.process, s.job, s.pipe});
        return std::nullopt;
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    creation.unlock();  // in its job now: it ends with the program
    if (!AwaitClient(s.pipe, s.process, s.pid)) {
        CloseAll({s.job, s.process, s.pipe});
        return std::nullopt;
    }
    return s;
}

}  // namespace

HANDLE NewChildJob(std::size_t memory, bool uiLimits) {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_PROCESS_MEMORY |
        JOB_OBJECT_LIMIT_ACTIVE_PROCESS | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    limits.BasicLimitInformation.ActiveProcessLimit = 1;
    limits.ProcessMemoryLimit = memory + kMemorySlack;
    JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
    ui.UIRestrictionsClass = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                             JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                             JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                             JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS |
                             JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
    if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
        (!uiLimits || SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui)))
        return job;
    CloseHandle(job);
    return nullptr;
}

// Only this user may open the pipe: during a slow start another user's process could
// otherwise connect first (and the start fail on its pid).
HANDLE NewChildPipe(const std::wstring& name) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return INVALID_HANDLE_VALUE;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    LPWSTR sid = nullptr;
    const bool named =
        size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    CloseHandle(token);
    if (!named)
        return INVALID_HANDLE_VALUE;
    // Protected (nothing inherited), one entry: all access for this user.
    const std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    HANDLE pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16,
        1 << 16, 0, &security);
    LocalFree(descriptor);
    return pipe;
}

struct ChildProcess::Native {
    HANDLE process;
    HANDLE job;
    HANDLE pipe;
};

void ChildProcess::NativeDeleter::operator()(Native* native) const {
    CloseAll({native->pipe, native->process, native->job});
    delete native;
}

std::unique_ptr<ChildProcess> Spawn(const ChildKey& key) {
    std::optional<Started> s = Launch(key);
    if (!s)
        return nullptr;
    return std::unique_ptr<ChildProcess>(
        new ChildProcess(s->pid, new ChildProcess::Native{s->process, s->job, s->pipe}));
}

Io SendAll(ChildProcess::Native& child, const std::string& bytes, Clock::time_point deadline) {
    return SendBytes(child.pipe, bytes, deadline);
}

Io ReceiveSome(ChildProcess::Native& child, char* to, std::size_t size, std::size_t& got,
               Clock::time_point deadline) {
    DWORD done = 0;
    DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    Io io = Transfer(child.pipe, false, to, ask, done, deadline);
    got = done;
    return io;
}

// The child ends with its job (and by itself, should the job have failed to hold it); closing
// the handles is all that is left, and takes no lock.
long Kill(ChildProcess::Native& child) {
    TerminateJobObject(child.job, kKilled);
    TerminateProcess(child.process, kKilled);
    return 0;
}

int AwaitEnd(ChildProcess::Native& child) {
    WaitForSingleObject(child.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.process, &code);
    return static_cast<int>(code);
}

void Collect(long) {}  // Kill leaves nothing to reap

// From here on the program's exit lets no creation begin (see CreationMutex).
void KeeperMade() {
    std::atexit(BlockCreation);
}

bool Runnable(const std::string& program) {
    const std::wstring path = Wide(program);
    if (path.empty())
        return false;
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Ended(int status) {
    auto code = static_cast<DWORD>(status);
    if (code >= 0xC0000000u) {  // an exception the process died of, e.g. an access violation
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
        return std::string("the script engine's process ended on exception ") + hex;
    }
    return "the script engine's process ended with status " + std::to_string(code);
}

const char kChildProgramFile[] = "qelvo-script.exe";

}  // namespace qelvo::platform::script
