#pragma once
// What the script engine's tests share; the process probes are per platform
// (ScriptProcessLinux.cpp, ScriptProcessWin32.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"

namespace qelvo::platform::script {

inline ScriptEngine NewEngine() {
    ScriptEngine engine = ScriptEngine::Create("JavaScript");
    EXPECT_FALSE(engine.empty());
    return engine;
}

// Restores the budgets a test changed.
class Budgets {
  public:
    Budgets(std::chrono::milliseconds time, std::size_t memory)
        : time_(testing::SetTimeBudget(time)), memory_(testing::SetMemoryBudget(memory)) {}
    ~Budgets() {
        testing::SetTimeBudget(time_);
        testing::SetMemoryBudget(memory_);
    }

  private:
    std::chrono::milliseconds time_;
    std::size_t memory_;
};

/// Whether the process `pid` has ended (waited for, bounded: children are let go off the
/// caller's thread).
bool Gone(long pid);
/// A program that exits at once without ever answering.
std::string QuitsAtOnce();

}  // namespace qelvo::platform::script
