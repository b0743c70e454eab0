#pragma once
// ScriptEngine's seams for tests and benchmarks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/script/Budgets.h"
#include "platform/script/ScriptEngine.h"

namespace qelvo::platform::script {

/// Seams for tests. Not for the system's code.
namespace testing {
/// Sets the time budget of the calls that start from now on; returns the previous one.
std::chrono::milliseconds SetTimeBudget(std::chrono::milliseconds budget);
/// Sets the memory budget of the children that start from now on; returns the previous one.
std::size_t SetMemoryBudget(std::size_t bytes);
/// While true, Create fails as if the engine could not be made.
void SetCreationFails(bool fails);
/// The process id of the engine's child, starting it if none runs yet; 0 when it has none.
long ProcessId(ScriptEngine& engine);
/// How many children were killed at their time budget since the program started.
std::uint64_t BudgetKills();
/// Whether spares are kept ready (false until StartSpare; without, each call that finds none
/// starts one).
void SetKeepSpare(bool keep);
/// Waits until the spares being started are ready (or could not be started).
void AwaitSpare();
/// How many spare children are ready now.
std::size_t SparesReady();
/// How long after a spare is taken the next one starts; returns the previous delay.
std::chrono::milliseconds SetRearmDelay(std::chrono::milliseconds delay);
/// How many times a call found no spare ready and waited for a child to start.
std::uint64_t WaitedStarts();
/// Another child program (empty: the default one beside the executable).
void SetChildProgram(std::string path);
}  // namespace testing

}  // namespace qelvo::platform::script
