// What one check run costs the JSON document: a task-list answer parsed and its 13 members
// read, what each engine call costs (a child started, its first call, a read), growth with
// the answer size, and the process boundary measured against the same statements on an
// in-process Duktape heap. bench/json/compare.sh runs it and prints each goal as a ratio.
#include <duktape.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/json/BareHeap.h"
#include "json/JsonDocument.h"
#include "json/JsonDocumentTesting.h"
#include "platform/codepage/Codepage.h"
#include "platform/program/ProgramPath.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"

namespace {

using qelvo::JsonDocument;
using qelvo::Text;
using qelvo::platform::script::ScriptEngine;

const char* const kReads[] = {
    "code",
    "data.dailyApplication",
    "data.dailyReport1",
    "data.dailyReport2",
    "data.dailyReport3",
    "data.weekLogin",
    "data.weekReport30",
    "data.weekTask30",
    "data.weekTaskAll",
    "data.loginDays",
    "data.weekReportPages",
    "data.dayTaskCount",
    "data.totalActivePoint",
};

// About 1 KiB, shaped like the service's answer, with members the run never reads.
Text TaskListAnswer() {
    return qelvo::GbkText(
        u8R"({"code":2000,"message":"操作成功","data":{"userId":10482213,"nickName":"测试用户",)"
        u8R"("level":3,"vip":false,"dailyApplication":false,"dailyReport1":true,)"
        u8R"("dailyReport2":false,"dailyReport3":false,"weekLogin":true,"weekReport30":false,)"
        u8R"("weekTask30":false,"weekTaskAll":false,"loginDays":4,"weekReportPages":12,)"
        u8R"("dayTaskCount":17,"totalActivePoint":1385,"taskList":[)"
        u8R"({"id":1,"name":"访问1次应用管理页","point":5,"done":false},)"
        u8R"({"id":2,"name":"访问报表页1次","point":5,"done":true},)"
        u8R"({"id":3,"name":"访问报表页3次","point":10,"done":false},)"
        u8R"({"id":4,"name":"访问报表页5次","point":15,"done":false},)"
        u8R"({"id":5,"name":"累计登录5天","point":20,"done":true},)"
        u8R"({"id":6,"name":"累计访问报表页30次","point":30,"done":false}],)"
        u8R"("weekStart":"2026-12-07","weekEnd":"2026-12-13","serverTime":1765432100000,)"
        u8R"("notice":{"title":"活跃度规则调整","url":"https://bbs.example/notice/77",)"
        u8R"("read":false},"badges":["early","weekly","report"],"ratio":0.4375}})");
}

// A task-list answer padded with records to at least `bytes`.
Text AnswerOfSize(std::size_t bytes) {
    std::string json = TaskListAnswer().str();
    json.pop_back();
    json.pop_back();  // reopen data
    json += ",\"records\":[";
    for (int i = 0; json.size() + 3 < bytes; ++i) {
        if (i)
            json += ",";
        json += "{\"id\":" + std::to_string(i) + ",\"page\":\"/report/" + std::to_string(i % 97) +
                "\",\"ok\":true,\"ms\":" + std::to_string(100 + i % 900) + "}";
    }
    json += "]}}";
    return Text(json);
}

// The goals are medians (the machine's load drifts during a run), so the benchmarks that carry
// one, and the bare-engine figures they are set against, run repeatedly and report the
// median beside the mean.
constexpr int kRepetitions = 9;

// CPU time a process has run, in microseconds (its scheduler statistics), 0 when it is gone.
// The engine's work happens in its child, which the benchmark's own CPU time does not see.
double CpuUsOf(long pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    schedstat >> ns;
    return ns / 1000;
}

double ChildCpuUs(const JsonDocument& doc) {
    ScriptEngine engine = doc.GetEngine();
    return CpuUsOf(qelvo::platform::script::testing::ProcessId(engine));
}

void ReadAll(JsonDocument& doc) {
    for (const char* path : kReads)
        benchmark::DoNotOptimize(doc.GetText(Text(path)));
}

const std::vector<Text>& ReadPaths() {
    static const std::vector<Text> paths(std::begin(kReads), std::end(kReads));
    return paths;
}

// The check run's reads as one request.
void ReadAllAtOnce(JsonDocument& doc) {
    benchmark::DoNotOptimize(doc.GetTexts(ReadPaths()));
}

// Parse(answer), then `reads` as requests of their own.
template <typename Reads>
auto ParseThen(Text answer, Reads reads) {
    return [answer = std::move(answer), reads](JsonDocument& doc) {
        benchmark::DoNotOptimize(doc.Parse(answer));
        reads(doc);
    };
}

// As the check run does it: the reads in the decoding's request.
void ParseWithReads(JsonDocument& doc) {
    // Converted to GBK once, as the check run's answer is before its Parse (by the fetch).
    static const Text answer = TaskListAnswer();
    std::vector<Text> texts;
    benchmark::DoNotOptimize(doc.ParseAndGetTexts(answer, ReadPaths(), texts));
}

// How long a check run's Parse follows its last engine call: a request to the service at least.
constexpr auto kIdleSpell = std::chrono::milliseconds(20);

// Times `work` (a Parse and reads) with a spare engine ready before each iteration, as the
// check run finds it after its pauses. child_cpu_us: the engine process's CPU time for the
// same work, its start-up in the background included.
template <typename Work>
void TimeParseWithSpareReady(benchmark::State& state, Work work, bool idleSpell = false) {
    JsonDocument doc;
    double childUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc.StartSpareEngine();
        qelvo::platform::script::testing::AwaitSpare();
        if (idleSpell)  // both processes' CPUs go idle, as during a request
            std::this_thread::sleep_for(kIdleSpell);
        state.ResumeTiming();
        work(doc);
        state.PauseTiming();
        childUs += ChildCpuUs(doc);
        state.ResumeTiming();
    }
    state.counters["child_cpu_us"] =
        benchmark::Counter(childUs, benchmark::Counter::kAvgIterations);
}

// (a) What one task-list answer costs: parse plus the run's 13 reads, the spare ready, one
// request per read.
void BM_ParseAndCheckRunReads(benchmark::State& state) {
    TimeParseWithSpareReady(state, ParseThen(TaskListAnswer(), ReadAll));
}
BENCHMARK(BM_ParseAndCheckRunReads)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a) as the check run does it: the reads in the Parse's request, after an idle spell.
// Goal: median <= 0.5 ms.
void BM_ParseWithReadsAfterIdle(benchmark::State& state) {
    TimeParseWithSpareReady(state, ParseWithReads, true);
}
BENCHMARK(BM_ParseWithReadsAfterIdle)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a) the reads as one request of their own after the Parse's.
void BM_ParseAndMultiReadAfterIdle(benchmark::State& state) {
    TimeParseWithSpareReady(state, ParseThen(TaskListAnswer(), ReadAllAtOnce), true);
}
BENCHMARK(BM_ParseAndMultiReadAfterIdle)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a) as the check run does it, with the taken spare's replacement started at once instead of
// 50 ms later: what a start running beside the Parse and its reads costs them.
void BM_ParseWithReadsAfterIdleRearmAtOnce(benchmark::State& state) {
    const auto previous =
        qelvo::platform::script::testing::SetRearmDelay(std::chrono::milliseconds(0));
    TimeParseWithSpareReady(state, ParseWithReads, true);
    qelvo::platform::script::testing::SetRearmDelay(previous);
}
BENCHMARK(BM_ParseWithReadsAfterIdleRearmAtOnce)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a) one request per read, after an idle spell.
void BM_ParseAndCheckRunReadsAfterIdle(benchmark::State& state) {
    TimeParseWithSpareReady(state, ParseThen(TaskListAnswer(), ReadAll), true);
}
BENCHMARK(BM_ParseAndCheckRunReadsAfterIdle)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a') The same 13 reads alone, on a loaded document.
void BM_CheckRunReads(benchmark::State& state) {
    JsonDocument doc;
    (void)doc.Parse(TaskListAnswer());
    const double before = ChildCpuUs(doc);
    for (auto _ : state)
        ReadAll(doc);
    state.counters["child_cpu_us"] =
        benchmark::Counter(ChildCpuUs(doc) - before, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CheckRunReads)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a'') The 13 reads as one request.
void BM_CheckRunMultiRead(benchmark::State& state) {
    JsonDocument doc;
    (void)doc.Parse(TaskListAnswer());
    for (auto _ : state)
        ReadAllAtOnce(doc);
}
BENCHMARK(BM_CheckRunMultiRead)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (b) What an engine costs when no spare is ready: a child started, its heap made and the
// helper script run, up to the answer of its first call.
void BM_EngineStartAndFirstCall(benchmark::State& state) {
    qelvo::platform::script::testing::SetKeepSpare(false);
    JsonDocument doc;  // its start-up code is the helper script and the globals
    for (auto _ : state) {
        doc.Init();
        benchmark::DoNotOptimize(doc.GetText("code"));
    }
    qelvo::platform::script::testing::SetKeepSpare(true);
}
BENCHMARK(BM_EngineStartAndFirstCall)->Unit(benchmark::kMicrosecond);

// (b) the same with the helper compiled from its text in the child, as before the build
// dumped its bytecode.
void BM_EngineStartFromSourceAndFirstCall(benchmark::State& state) {
    qelvo::platform::script::testing::SetKeepSpare(false);
    for (auto _ : state) {
        ScriptEngine engine = ScriptEngine::Create("JavaScript", qelvo::JsonHelperScript);
        benchmark::DoNotOptimize(engine.EvalText("da.code"));
    }
    qelvo::platform::script::testing::SetKeepSpare(true);
}
BENCHMARK(BM_EngineStartFromSourceAndFirstCall)->Unit(benchmark::kMicrosecond);

// Check runs with the pauses cut to zero: Parse with the reads in its request, then a request's
// worth of waiting (range(1) ms), again and again. waited_starts: the share of Parses that
// found no spare ready and waited for a child to start, with the spare re-armed range(0) ms
// after it is taken.
void BM_CheckRunsBackToBack(benchmark::State& state) {
    namespace testing = qelvo::platform::script::testing;
    const auto previous = testing::SetRearmDelay(std::chrono::milliseconds(state.range(0)));
    const auto gap = std::chrono::milliseconds(state.range(1));
    JsonDocument doc;
    doc.StartSpareEngine();
    testing::AwaitSpare();
    const std::uint64_t before = testing::WaitedStarts();
    for (auto _ : state) {
        ParseWithReads(doc);
        std::this_thread::sleep_for(gap);
    }
    // A label, not a counter: the csv output takes only the counters its first row has.
    char label[48];
    std::snprintf(label, sizeof label, "waited_starts=%.2f",
                  static_cast<double>(testing::WaitedStarts() - before) /
                      static_cast<double>(state.iterations()));
    state.SetLabel(label);
    testing::SetRearmDelay(previous);
}
BENCHMARK(BM_CheckRunsBackToBack)
    ->Args({0, 2})
    ->Args({50, 2})
    ->Args({0, 20})
    ->Args({50, 20})
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

// (b') A bare child (no start-up code) up to its first answer.
void BM_BareChildStartAndFirstCall(benchmark::State& state) {
    qelvo::platform::script::testing::SetKeepSpare(false);
    for (auto _ : state) {
        ScriptEngine engine = ScriptEngine::Create("JavaScript", "");
        benchmark::DoNotOptimize(engine.EvalBool("1"));
    }
    qelvo::platform::script::testing::SetKeepSpare(true);
}
BENCHMARK(BM_BareChildStartAndFirstCall)->Unit(benchmark::kMicrosecond);

// (c) Growth with the answer size: parse and one read, the spare ready.
void BM_ParseOfSize(benchmark::State& state) {
    const Text answer = AnswerOfSize(static_cast<std::size_t>(state.range(0)));
    TimeParseWithSpareReady(state, ParseThen(answer, [](JsonDocument& doc) {
                                benchmark::DoNotOptimize(doc.GetText("data.totalActivePoint"));
                            }));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(answer.size()));
}
BENCHMARK(BM_ParseOfSize)
    ->Arg(1 << 10)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The task-list answer as the bare heaps take it.
std::string TaskListAnswerUtf8() {
    return qelvo::platform::codepage::Convert(TaskListAnswer().view(), "GBK", "UTF-8").value();
}

// (d) The 13 reads on an in-process Duktape heap (BareHeap.h), the same statements our layer
// issues (ResolvePath's test, then the read): the ratio to BM_CheckRunMultiRead is the price of
// the process boundary and the layer's own work.
// What ResolvePath's test and the read run for each path, as code and whether it is read as
// text. None of the paths is a full expression: each is resolved under "da".
std::vector<std::pair<std::string, bool>> BareStatements() {
    std::vector<std::pair<std::string, bool>> statements;
    for (const char* path : kReads) {
        const std::string p = path;
        statements.emplace_back("da." + p + " != null", false);
        statements.emplace_back("da." + p + ".toString().replace(str_reg, '\\\\')", true);
    }
    return statements;
}

void BM_BareHeapSameStatements(benchmark::State& state) {
    BareHeap heap(TaskListAnswerUtf8());
    const auto statements = BareStatements();
    for (auto _ : state) {
        for (const auto& [code, asText] : statements)
            heap.Run(code, asText);
    }
}
BENCHMARK(BM_BareHeapSameStatements)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Times the answer's decode and the reads' statements on an in-process heap after an idle
// spell: the same heap each time, or with `freshHeap` a new one each time (made and ended
// outside the timing).
void TimeBareParseAndReadsAfterIdle(benchmark::State& state, bool freshHeap) {
    const auto statements = BareStatements();
    const std::string answer = TaskListAnswerUtf8();
    auto heap = std::make_unique<BareHeap>(TaskListAnswerUtf8());
    for (auto _ : state) {
        state.PauseTiming();
        if (freshHeap)
            heap = std::make_unique<BareHeap>();
        std::this_thread::sleep_for(kIdleSpell);
        state.ResumeTiming();
        heap->Decode(answer);
        for (const auto& [code, asText] : statements)
            heap->Run(code, asText);
    }
}

// (a) the floor of Parse + reads after an idle spell: the same decode and statements on an
// in-process heap after the same spell (the machine's own cost of waking to cold caches).
void BM_BareParseAndReadsAfterIdle(benchmark::State& state) {
    TimeBareParseAndReadsAfterIdle(state, false);
}
BENCHMARK(BM_BareParseAndReadsAfterIdle)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a) the same on a fresh heap each time, as the document gets a fresh child for each Parse
// (the sandbox's rule): the floor of that rule, the heap's first sight of the answer's
// strings and statements included.
void BM_BareFreshHeapParseAndReadsAfterIdle(benchmark::State& state) {
    TimeBareParseAndReadsAfterIdle(state, true);
}
BENCHMARK(BM_BareFreshHeapParseAndReadsAfterIdle)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (a) the floor of a process per Parse: the same decode and statements on a fresh heap in a
// process of its own, made before the spell as a spare is, woken by one byte after it and
// answering with one. None of the document's layer, the engine's wire or its sandbox.
void BM_BareChildParseAndReadsAfterIdle(benchmark::State& state) {
    const auto statements = BareStatements();
    const std::string answer = TaskListAnswerUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        int toChild[2];
        int toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            BareHeap heap;
            char byte = 0;
            if (write(toParent[1], &byte, 1) == 1 && read(toChild[0], &byte, 1) == 1) {
                heap.Decode(answer);
                for (const auto& [code, asText] : statements)
                    heap.Run(code, asText);
                (void)!write(toParent[1], &byte, 1);
            }
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        char byte = 0;
        const bool ready = pid > 0 && read(toParent[0], &byte, 1) == 1;
        std::this_thread::sleep_for(kIdleSpell);
        state.ResumeTiming();
        const bool answered =
            ready && write(toChild[1], &byte, 1) == 1 && read(toParent[0], &byte, 1) == 1;
        state.PauseTiming();
        close(toChild[1]);
        close(toParent[0]);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        if (!answered) {
            state.SkipWithError("the child did not answer");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareChildParseAndReadsAfterIdle)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// (e) Duktape's own JSON.parse of the 1 MiB answer in-process, on a fresh heap as the
// document's Parse gets one (its text already UTF-8 and on the heap, the heap's making and
// ending outside the timing): the floor that BM_ParseOfSize/1048576 is set against. With
// `freshMemory` the process first hands its free memory back to the system, so the parse
// has to fault its memory in again as a new process does: the floor of a child per Parse.
void TimeBareJsonParse(benchmark::State& state, bool freshMemory) {
    const std::string json =
        qelvo::platform::codepage::Convert(
            AnswerOfSize(static_cast<std::size_t>(state.range(0))).view(), "GBK", "UTF-8")
            .value();
    for (auto _ : state) {
        state.PauseTiming();
        if (freshMemory)
            malloc_trim(0);
        duk_context* ctx = duk_create_heap_default();
        duk_get_global_string(ctx, "JSON");
        duk_get_prop_string(ctx, -1, "parse");
        state.ResumeTiming();
        duk_push_lstring(ctx, json.data(), json.size());
        benchmark::DoNotOptimize(duk_pcall(ctx, 1));
        state.PauseTiming();
        duk_destroy_heap(ctx);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(json.size()));
}

void BM_BareJsonParse(benchmark::State& state) {
    TimeBareJsonParse(state, false);
}
BENCHMARK(BM_BareJsonParse)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BareJsonParseFreshMemory(benchmark::State& state) {
    TimeBareJsonParse(state, true);
}
BENCHMARK(BM_BareJsonParseFreshMemory)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// bare-json-child, beside json_bench, started with its standard input and output on pipes;
// its pid, or -1.
pid_t StartBareJsonChild(int& toChild, int& fromChild) {
    std::string path = qelvo::platform::program::BesideRunningProgram("bare-json-child");
    if (path.empty())
        return -1;
    int in[2];
    int out[2];
    if (pipe(in) != 0)
        return -1;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    return pid;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

// (e) the floor of a child per Parse: the 1 MiB text (already UTF-8) handed over a pipe to a
// ready process of its own and decoded there by Duktape's own decoder, as BM_ParseOfSize gets
// its child but without our layer (the text's conversion, the wire's framing, the sandbox, the
// memory budget, the helper). The process starts and ends outside the timing; child_cpu_us is
// its whole CPU time, start included, as BM_ParseOfSize's is.
void BM_BareChildJsonParse(benchmark::State& state) {
    const std::string json =
        qelvo::platform::codepage::Convert(
            AnswerOfSize(static_cast<std::size_t>(state.range(0))).view(), "GBK", "UTF-8")
            .value();
    const auto length = static_cast<std::uint32_t>(json.size());
    double childUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int toChild = -1;
        int fromChild = -1;
        const pid_t pid = StartBareJsonChild(toChild, fromChild);
        char byte = 0;
        const bool ready = pid > 0 && read(fromChild, &byte, 1) == 1;
        state.ResumeTiming();
        const bool decoded =
            ready && WriteAll(toChild, reinterpret_cast<const char*>(&length), sizeof length) &&
            WriteAll(toChild, json.data(), json.size()) && read(fromChild, &byte, 1) == 1 &&
            byte == 1;
        state.PauseTiming();
        close(toChild);
        close(fromChild);
        if (pid > 0) {
            siginfo_t ended{};  // ended but not reaped: its statistics are still there
            waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
            childUs += CpuUsOf(pid);
            waitpid(pid, nullptr, 0);
        }
        if (!decoded) {
            state.SkipWithError("bare-json-child did not decode the text");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["child_cpu_us"] =
        benchmark::Counter(childUs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareChildJsonParse)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Per call: one round trip for a trivial expression, against the in-process heap's.
void BM_EvalTrivial(benchmark::State& state) {
    auto engine = ScriptEngine::Create("JavaScript");
    benchmark::DoNotOptimize(engine.EvalBool("1"));  // its child is started
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.EvalBool("1"));
}
BENCHMARK(BM_EvalTrivial);

void BM_BareEvalTrivial(benchmark::State& state) {
    BareHeap heap(TaskListAnswerUtf8());
    for (auto _ : state)
        heap.Run("1", false);
}
BENCHMARK(BM_BareEvalTrivial);

}  // namespace

BENCHMARK_MAIN();
