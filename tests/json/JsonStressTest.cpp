// Engine starts under pressure: Parses back to back with every taken spare replaced at once,
// beside threads that keep every core busy. Each Parse must give the document: a start that is
// slow because the machine is busy is no failure of the engine (under Wine a start costs a
// process start of its own, and CI runs tests side by side).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/script/ScriptEngineTesting.h"
#include "tests/json/JsonTestSupport.h"

namespace qelvo {
namespace {

namespace script = platform::script;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Keeps every core busy until it goes.
class CpuLoad {
  public:
    CpuLoad() {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            threads_.emplace_back([this] {
                std::uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005u + 1442695040888963407u;
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
        }
    }
    ~CpuLoad() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> threads_;
};

TEST(JsonStress, BackToBackParsesBesideACpuLoadAllGiveTheirDocument) {
    // Enough Parses for a rare failed start to show, bounded in time on a slow machine.
    constexpr int kParses = 2000;
    constexpr auto kLongest = std::chrono::seconds(60);
    const milliseconds rearm = script::testing::SetRearmDelay(milliseconds(0));
    // The budget the sandbox tests run with: a start must not be measured by it.
    const milliseconds budget = script::testing::SetTimeBudget(milliseconds(300));
    JsonDocument().StartSpareEngine();  // the window's way: a spare re-armed after each Parse
    int parses = 0;
    int failed = 0;
    std::string firstFailure;
    {
        CpuLoad load;
        const auto until = Clock::now() + kLongest;
        for (; parses < kParses && Clock::now() < until; ++parses) {
            JsonDocument doc;
            ScriptError error;
            const std::string code = std::to_string(parses);
            const bool held = doc.Parse(Text(R"({"code":)" + code + R"(,"data":{"a":[1,"x"]}})"),
                                        std::nullopt, &error);
            if (!held || error.number != 0 || doc.GetText("code") != Text(code)) {
                if (failed++ == 0)
                    firstFailure = "Parse " + code + ": error " + std::to_string(error.number) +
                                   " " + error.description.str();
            }
        }
    }
    script::testing::SetRearmDelay(rearm);
    script::testing::SetTimeBudget(budget);
    RecordProperty("parses", parses);
    std::printf("%d Parses, %d failed\n", parses, failed);
    EXPECT_EQ(failed, 0) << "of " << parses << " Parses; the first: " << firstFailure;
}

}  // namespace
}  // namespace qelvo
