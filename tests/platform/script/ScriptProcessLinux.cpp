// The engine's process tests that rest on Linux: /proc, signals, seccomp, the parent-death
// signal. ScriptProcessWin32.cpp holds their Windows counterparts.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/program/ProgramPath.h"
#include "tests/platform/script/ScriptTestSupport.h"

namespace qelvo::platform::script {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// One line of /proc/PID/status ("Seccomp:\t2" gives "2"), or "" when the process is gone.
std::string StatusField(long pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            std::string value = line.substr(field.size() + 1);
            return value.substr(value.find_first_not_of(" \t"));
        }
    }
    return "";
}

}  // namespace

// Whether `pid` is still a process of ours, zombie or not. Children are reaped off the
// caller's thread, so a gone child is waited for (bounded).
bool Gone(long pid) {
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        if (StatusField(pid, "PPid") != std::to_string(getpid()))
            return true;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
}

std::string QuitsAtOnce() {
    return "/bin/true";
}

namespace {

// The kernel ends every engine process with the program, even one killed mid-call.
TEST(ScriptEngineReferences, NoChildOutlivesAKilledProgram) {
    std::string holder = program::BesideRunningProgram("script_engine_holder");
    ASSERT_FALSE(holder.empty());
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {holder.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, holder.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    const long child = std::atol(line.c_str());
    ASSERT_GT(child, 0) << line;
    EXPECT_EQ(StatusField(child, "PPid"), std::to_string(pid));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // Gone or a zombie waiting for its new parent: either way it runs no more.
    bool ended = false;
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until && !ended;) {
        std::string state = StatusField(child, "State");
        ended = state.empty() || state[0] == 'Z' || StatusField(child, "PPid") == "0";
        if (!ended)
            std::this_thread::sleep_for(milliseconds(5));
    }
    EXPECT_TRUE(ended) << StatusField(child, "State");
}

// This process's children now (every thread's, the keeper's included).
std::set<long> Children() {
    std::set<long> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (long pid = 0; children >> pid;)
            pids.insert(pid);
    }
    return pids;
}

// Spares made for other start-up code are ended when an engine with new start-up code asks
// for spares: they could never be used.
TEST(ScriptEngineReferences, SparesOfOtherStartUpCodeEnd) {
    ScriptEngine first = ScriptEngine::Create("JavaScript", "var kind = 'first'");
    first.StartSpare();
    testing::AwaitSpare();
    ASSERT_EQ(first.EvalText("kind"), "first");
    const long used = testing::ProcessId(first);
    testing::AwaitSpare();
    std::set<long> spares = Children();
    spares.erase(used);
    ASSERT_FALSE(spares.empty());
    ScriptEngine second = ScriptEngine::Create("JavaScript", "var kind = 'second'");
    second.StartSpare();
    for (long pid : spares)
        EXPECT_TRUE(Gone(pid)) << pid;
    EXPECT_EQ(second.EvalText("kind"), "second");
    EXPECT_EQ(first.EvalText("kind"), "first");  // the one in use goes on
}

// The child can do nothing but use its stream: the kernel says the filter is in force.
TEST(ScriptEngineSandbox, TheChildRunsUnderSeccompWithNoNewPrivileges) {
    ScriptEngine engine = NewEngine();
    EXPECT_EQ(engine.EvalText("'up'"), "up");
    const long pid = testing::ProcessId(engine);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(StatusField(pid, "Seccomp"), "2");
    EXPECT_EQ(StatusField(pid, "NoNewPrivs"), "1");
    EXPECT_EQ(StatusField(pid, "PPid"), std::to_string(getpid()));
}

// A child killed mid-call by any signal fails that call and finishes its engine; the
// program goes on.
TEST(ScriptEngineBudget, AChildKilledMidCallFailsTheCall) {
    Budgets budgets(milliseconds(30000), kMemoryBudget);
    for (int signal : {SIGSEGV, SIGKILL, SIGABRT}) {
        SCOPED_TRACE(signal);
        ScriptEngine engine = NewEngine();
        const long pid = testing::ProcessId(engine);
        ASSERT_GT(pid, 0);
        // Killed once it is seen running the loop (a waiting child sleeps on its stream).
        std::thread killer([&] {
            auto until = Clock::now() + std::chrono::seconds(20);
            while (Clock::now() < until) {
                std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
                std::string all((std::istreambuf_iterator<char>(stat)), {});
                std::size_t close = all.rfind(')');
                if (close != std::string::npos && all.size() > close + 2 && all[close + 2] == 'R') {
                    kill(static_cast<pid_t>(pid), signal);
                    return;
                }
                std::this_thread::sleep_for(milliseconds(2));
            }
        });
        EXPECT_FALSE(engine.Eval("while (1) {}"));
        killer.join();
        EXPECT_EQ(engine.Error().number, kErrorRuntime);
        EXPECT_EQ(engine.Error().source, "JavaScript sandbox");
        EXPECT_EQ(engine.Error().description,
                  "the script engine's process ended on signal " + std::to_string(signal));
        EXPECT_FALSE(engine.EvalBool("true"));
        EXPECT_EQ(NewEngine().EvalText("'next'"), "next");
    }
}

// A folder of this test's own, for wrapper programs.
std::filesystem::path TestFolder(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("qelvo-start-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::create_directories(dir);
    return dir;
}

// A shell script in `dir` that runs `body` (DIR standing for `dir`), then the engine.
std::string Wrapper(const std::filesystem::path& dir, std::string body) {
    for (std::size_t at; (at = body.find("DIR")) != std::string::npos;)
        body.replace(at, 3, dir.string());
    const std::filesystem::path wrapper = dir / "engine";
    std::ofstream(wrapper) << "#!/bin/sh\n"
                           << body << "exec '" << program::BesideRunningProgram("qelvo-script")
                           << "' \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    return wrapper.string();
}

struct StartCase {
    const char* name;
    const char* script;  // run before the engine; DIR is its folder
};

// A child's own start is slow (a loaded machine, a virus scan of each new process) or is
// refused once: neither is the engine's failure. The start gets an allowance beyond the
// 300 ms budget, and a failed start is made again once, before the waiting call fails.
TEST(ScriptEngineCreate, ASlowOrOnceRefusedStartIsNoFailure) {
    const StartCase cases[] = {
        {"slow", "sleep 0.6\n"},
        {"refused-once", "[ -e DIR/started ] || { : > DIR/started; exit 3; }\n"},
    };
    Budgets budgets(milliseconds(300), kMemoryBudget);
    testing::SetKeepSpare(false);
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = TestFolder(c.name);
        testing::SetChildProgram(Wrapper(dir, c.script));
        ScriptEngine slow = NewEngine();
        EXPECT_EQ(slow.EvalText("'up'"), "up");
        EXPECT_EQ(slow.Error().number, 0) << slow.Error().description;
        slow.Release();
        testing::SetChildProgram("");
        std::filesystem::remove_all(dir);
    }
    testing::SetKeepSpare(true);
}

// Another kind of engine asked for while a start of the first kind is under way and then
// fails: that failure is not the other engine's, whose call waits for a start of its own.
TEST(ScriptEngineCreate, AFailedStartOfAReplacedKindFailsNoOtherCall) {
    Budgets budgets(milliseconds(300), kMemoryBudget);
    testing::SetKeepSpare(false);
    const std::filesystem::path dir = TestFolder("replaced");
    testing::SetChildProgram(Wrapper(dir, ": > DIR/started\nsleep 0.5\nexit 3\n"));
    ScriptEngine failing = NewEngine();
    testing::SetChildProgram("");
    ScriptEngine other = NewEngine();
    std::thread first([&] { (void)failing.Eval("1"); });
    for (auto until = Clock::now() + std::chrono::seconds(10);
         !std::filesystem::exists(dir / "started") && Clock::now() < until;)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(other.EvalText("'other'"), "other");
    EXPECT_EQ(other.Error().number, 0) << other.Error().description;
    first.join();
    testing::SetKeepSpare(true);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qelvo::platform::script
