// The engine's process tests on Windows: the counterparts of ScriptProcessLinux.cpp, with the
// job object in place of the parent-death signal and seccomp, and exit codes in place of
// signals.
#include <windows.h>

#include <aclapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/program/ProgramPath.h"
#include "platform/script/ChildProcess.h"
#include "platform/script/ChildWin32.h"
#include "platform/script/ScriptEngineTesting.h"
#include "tests/platform/script/ScriptTestSupport.h"
#include "tests/support/Wine.h"

namespace qelvo::platform::script {

using std::chrono::milliseconds;

bool Gone(long pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return true;
    bool ended = WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

std::string QuitsAtOnce() {
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof system);
    return std::string(system, n) + "\\hostname.exe";
}

namespace {

// script_engine_holder started (in `outerJob`, unless null, before its first instruction):
// its process, and the engine process id it printed (0 when it printed none).
struct Holder {
    PROCESS_INFORMATION info{};
    long engine = 0;
};

Holder StartHolder(HANDLE outerJob) {
    Holder holder;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0))
        return holder;
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    const std::string utf8 = program::BesideRunningProgram("script_engine_holder.exe");
    std::wstring file = std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
    std::wstring command = L"\"" + file + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const bool started =
        CreateProcessW(file.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                       nullptr, nullptr, &startup, &holder.info) &&
        (!outerJob || AssignProcessToJobObject(outerJob, holder.info.hProcess)) &&
        ResumeThread(holder.info.hThread) != static_cast<DWORD>(-1);
    CloseHandle(write);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (started && ReadFile(read, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    CloseHandle(read);
    holder.engine = std::atol(line.c_str());
    return holder;
}

void EndHolder(Holder& holder) {
    if (!holder.info.hProcess)
        return;
    TerminateProcess(holder.info.hProcess, 9);
    WaitForSingleObject(holder.info.hProcess, INFINITE);
    CloseHandle(holder.info.hThread);
    CloseHandle(holder.info.hProcess);
    holder.info = {};
}

// Closing the last handle to a child's job kills the child; the system closes a program's
// handles however it ends, so no engine process outlives a program killed mid-call.
TEST(ScriptEngineReferences, NoChildOutlivesAKilledProgram) {
    Holder holder = StartHolder(nullptr);
    const long child = holder.engine;
    ASSERT_GT(child, 0);
    HANDLE engine = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
    ASSERT_NE(engine, nullptr) << "the engine process runs while its program does";
    EXPECT_EQ(WaitForSingleObject(engine, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EndHolder(holder);
    EXPECT_EQ(WaitForSingleObject(engine, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(engine);
}

// Task Scheduler runs its tasks in a job of its own: a program started so must still start its
// engines (in jobs nested under that one) and end them with itself.
TEST(ScriptEngineReferences, AProgramInAnOuterJobStartsItsEngines) {
    HANDLE outer = CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(outer, nullptr);
    Holder holder = StartHolder(outer);
    const long child = holder.engine;
    EXPECT_GT(child, 0) << "no engine started under an outer job";
    HANDLE engine =
        child > 0 ? OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child)) : nullptr;
    EndHolder(holder);
    if (engine) {
        EXPECT_EQ(WaitForSingleObject(engine, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
        CloseHandle(engine);
    }
    CloseHandle(outer);
}

// The engine's pipe admits this user alone: one entry in a protected list, all access, for the
// user the program runs as.
TEST(ScriptEngineSandbox, TheEnginePipeOpensForThisUserOnly) {
    const std::wstring name =
        L"\\\\.\\pipe\\qelvo-pipe-test-" + std::to_wstring(GetCurrentProcessId());
    HANDLE pipe = NewChildPipe(name);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    EXPECT_TRUE(EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
    LocalFree(descriptor);
    CloseHandle(pipe);
}

// The child runs in a job, and the job holds the limits a child is given, read back from the
// system.
TEST(ScriptEngineSandbox, TheChildRunsInAJobWithItsLimits) {
    ScriptEngine engine = NewEngine();
    EXPECT_EQ(engine.EvalText("'up'"), "up");
    const long pid = testing::ProcessId(engine);
    ASSERT_GT(pid, 0);
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine keeps a job but reports neither membership nor limits back "
                        "(IsProcessInJob fails, QueryInformationJobObject gives zeros)";
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(process, nullptr);
    BOOL inJob = FALSE;
    EXPECT_TRUE(IsProcessInJob(process, nullptr, &inJob));
    EXPECT_TRUE(inJob);
    CloseHandle(process);

    HANDLE job = NewChildJob(kMemoryBudget);
    ASSERT_NE(job, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    ASSERT_TRUE(QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                          sizeof limits, nullptr));
    const DWORD flags = limits.BasicLimitInformation.LimitFlags;
    for (DWORD flag :
         {DWORD{JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE}, DWORD{JOB_OBJECT_LIMIT_PROCESS_MEMORY},
          DWORD{JOB_OBJECT_LIMIT_ACTIVE_PROCESS}}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(flags & flag, flag);
    }
    EXPECT_EQ(limits.BasicLimitInformation.ActiveProcessLimit, 1u);
    EXPECT_EQ(limits.ProcessMemoryLimit, kMemoryBudget + kMemorySlack);
    JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
    ASSERT_TRUE(
        QueryInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui, nullptr));
    for (DWORD flag : {DWORD{JOB_OBJECT_UILIMIT_READCLIPBOARD},
                       DWORD{JOB_OBJECT_UILIMIT_WRITECLIPBOARD}, DWORD{JOB_OBJECT_UILIMIT_HANDLES},
                       DWORD{JOB_OBJECT_UILIMIT_DESKTOP}, DWORD{JOB_OBJECT_UILIMIT_GLOBALATOMS}}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(ui.UIRestrictionsClass & flag, flag);
    }
    CloseHandle(job);
}

struct EndCase {
    UINT code;
    const char* description;
};

// A child ended mid-call, by a crash or by anyone, fails that call and finishes its engine;
// the program goes on.
TEST(ScriptEngineBudget, AChildKilledMidCallFailsTheCall) {
    Budgets budgets(milliseconds(30000), kMemoryBudget);
    for (const EndCase& c : {
             EndCase{0xC0000005u, "the script engine's process ended on exception 0xC0000005"},
             EndCase{3, "the script engine's process ended with status 3"},
             EndCase{1, "the script engine's process ended with status 1"},
         }) {
        SCOPED_TRACE(c.code);
        ScriptEngine engine = NewEngine();
        const long pid = testing::ProcessId(engine);
        ASSERT_GT(pid, 0);
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
        ASSERT_NE(process, nullptr);
        // Ended while the call waits, whether the loop has begun or the request is still in
        // the pipe: the call fails the same way.
        std::thread killer([&] {
            std::this_thread::sleep_for(milliseconds(100));
            TerminateProcess(process, c.code);
        });
        EXPECT_FALSE(engine.Eval("while (1) {}"));
        killer.join();
        CloseHandle(process);
        EXPECT_EQ(engine.Error().number, kErrorRuntime);
        EXPECT_EQ(engine.Error().source, "JavaScript sandbox");
        EXPECT_EQ(engine.Error().description, c.description);
        EXPECT_FALSE(engine.EvalBool("true"));
        EXPECT_EQ(NewEngine().EvalText("'next'"), "next");
    }
}

}  // namespace
}  // namespace qelvo::platform::script
