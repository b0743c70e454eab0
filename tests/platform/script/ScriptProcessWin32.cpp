// The engine's process tests on Windows: the counterparts of ScriptProcessLinux.cpp, with the
// job object in place of the parent-death signal and seccomp, and exit codes in place of
// signals.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/program/ProgramPath.h"
#include "platform/script/ChildJobWin32.h"
#include "platform/script/ChildProcess.h"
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

// Closing the last handle to a child's job kills the child; the system closes a program's
// handles however it ends, so no engine process outlives a program killed mid-call.
TEST(ScriptEngineReferences, NoChildOutlivesAKilledProgram) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, &inherit, 0));
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    const std::string utf8 = program::BesideRunningProgram("script_engine_holder.exe");
    ASSERT_FALSE(utf8.empty());
    std::wstring holder = std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
    std::wstring command = L"\"" + holder + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessW(holder.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &startup, &info));
    CloseHandle(write);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(read, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    CloseHandle(read);
    const long child = std::atol(line.c_str());
    ASSERT_GT(child, 0) << line;
    HANDLE engine = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
    ASSERT_NE(engine, nullptr) << "the engine process runs while its program does";
    EXPECT_EQ(WaitForSingleObject(engine, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(info.hProcess, 9);
    WaitForSingleObject(info.hProcess, INFINITE);
    EXPECT_EQ(WaitForSingleObject(engine, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(engine);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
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
