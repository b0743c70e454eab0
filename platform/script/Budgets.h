#pragma once
// The budgets every engine runs within (ScriptEngine.h); ScriptEngine.cpp enforces them and
// ScriptEngineTesting.h lets tests change them.

#include <chrono>
#include <cstddef>

namespace qelvo::platform::script {

/// Longest time one call may run; past it the engine is finished (kErrorBudget, every call after).
inline constexpr std::chrono::milliseconds kTimeBudget{1000};
/// Most the engine's heap may hold; past it allocations fail (kErrorBudget, the engine goes on).
inline constexpr std::size_t kMemoryBudget = std::size_t{256} << 20;

}  // namespace qelvo::platform::script
