#pragma once
// A sandboxed JavaScript engine: the stand-in for the platform's script control.
//
// Each engine is an ES5.1 heap in a child process of its own (qelvo-script, beside the
// program; no Qt in it), driven over a stream (ChildProcess.h, Protocol.h). The window process
// runs no script at all. The engine offers the language built-ins and nothing else: no host
// objects, no JSON object, no Proxy; Date.prototype.toJSON is removed, so the engine looks
// like the legacy engine the system's scripts were written for. The child is confined by its
// platform: seccomp on Linux (child/ChildSystemLinux.cpp), a job object
// (ChildProcessWin32.cpp) and mitigation policies (child/ChildSystemWin32.cpp) on Windows;
// each file says what it enforces.
//
// Budgets, per engine:
// - time: an AddCode / Eval call still running after kTimeBudget has its child killed and
//   fails with Number kErrorBudget. That engine is finished: every later call on it fails at
//   once with the same error, so one hostile script costs one budget, not one per read.
// - memory: the heap's allocations are counted against kMemoryBudget; past it they fail and
//   the script gets an error (Number kErrorBudget; the engine goes on). The OS caps the
//   child's memory a little above it (kMemorySlack), as a backstop.
// - a crash of the child (any signal) fails the call (Number kErrorRuntime) and finishes the
//   engine; the program lives on.
//
// Engines are cheap to ask for: Create starts nothing. The first call takes one of two ready
// spare children that have already run the engine's start-up code, or waits for one to start;
// a replacement is then started in the background, a little later while the other spare is
// still ready. Children end with their last reference (an idle one killed and reaped by a
// background thread, one still at work killed at once) and end with the program, however it
// ends.
//
// Text crosses the boundary as GBK: code is decoded GBK -> UTF-16, results are encoded back,
// and a character GBK lacks becomes "?". Strings here are GBK bytes.
//
// Threads: a reference is used on one thread at a time; different engines may be used on
// different threads.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/ErrorNumbers.h"
#include "platform/script/Lookup.h"

namespace qelvo::platform::script {

class ScriptEngine;
namespace testing {
long ProcessId(ScriptEngine& engine);
}

/// Longest time one AddCode / Eval call may run.
inline constexpr std::chrono::milliseconds kTimeBudget{1000};
/// Most the engine's heap may hold.
inline constexpr std::size_t kMemoryBudget = std::size_t{256} << 20;

/// The engine's error object: what the last AddCode / Eval call left. After a call that ran
/// without error every field is 0 or empty.
struct ErrorInfo {
    double number = 0;        ///< 0 or one of the kError* values
    std::string source;       ///< "JavaScript compilation error", "JavaScript runtime error"
                              ///< or "JavaScript sandbox" (a budget, or the process ended)
    std::string description;  ///< the engine's message ("parse error (line 1, end of
                              ///< input)"), the thrown value as text, or what ended the call
    std::string helpFile;     ///< always empty
    double helpContext = 0;   ///< always 0
    std::string text;         ///< the line of the code the error is on, without its line break
    double line = 0;          ///< 1-based line in the code; 0 when unknown (a thrown non-Error)
    double column = 0;        ///< always 0: the engine does not tell
};

/// A counted reference to an engine. Copies drive the same engine; the engine ends with its
/// last reference. Every call on an empty reference, and every call that fails, gives the
/// empty value of its kind (false, "", 0) and never throws.
class ScriptEngine {
  public:
    /// An empty reference.
    ScriptEngine() noexcept;
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) noexcept;
    ScriptEngine& operator=(const ScriptEngine&) noexcept;
    ScriptEngine(ScriptEngine&&) noexcept;
    ScriptEngine& operator=(ScriptEngine&&) noexcept;

    /// A new engine for `language`, which must be exactly "JavaScript"; before any call of
    /// its own it has loaded and run `compiled` (a bytecode dump made at build time by
    /// qelvo-script-compile; an engine whose dump does not load cannot start) and then run
    /// `startup` (its outcome is not reported). Empty when the language is another or the
    /// engine's program is missing. Starts no process: see StartSpare.
    [[nodiscard]] static ScriptEngine Create(std::string_view language,
                                             std::string_view startup = {},
                                             std::string_view compiled = {});

    [[nodiscard]] bool empty() const noexcept { return !impl_; }
    /// Drops this reference (the engine ends when it was the last one).
    void Release() noexcept;
    /// How many references share this engine; 0 for an empty reference.
    [[nodiscard]] long ReferenceCount() const noexcept;

    /// Starts, in the background and a quarter of a second from now (so that it does not
    /// compete with a window's first paint; at once when a call needs it sooner), a spare
    /// engine with this engine's start-up code, so that the first call of the next engine
    /// made with it does not wait for a process to start.
    void StartSpare() const;

    /// Runs `code` in the engine's global scope: its declarations stay for later calls.
    /// True when it ran without error.
    bool AddCode(std::string_view code);
    /// Runs `code` (statements or an expression, same global scope) and discards its value.
    /// True when it ran without error.
    bool Eval(std::string_view code);
    /// The value of the last expression `code` evaluated, read as a truth value: a boolean as
    /// it is; a number is true unless 0; a string is true or false when it reads
    /// "true"/"false" (letter case and surrounding blanks ignored), else as the number it
    /// reads as, else false; undefined and null are false; an object reads as its string.
    [[nodiscard]] bool EvalBool(std::string_view code);
    /// The same value as text: a string as it is, a number in the engine's own form (integers
    /// as plain digits), a boolean as "true"/"false", undefined as "", an object as its
    /// string; null and symbols do not convert (failure, "").
    [[nodiscard]] std::string EvalText(std::string_view code);
    /// The same value as a number: a number as it is, true -1, false 0, a string only when it
    /// is a decimal number (optional blanks and sign, digits with an optional fraction and
    /// exponent), else 0; undefined and null 0; an object reads as its string.
    [[nodiscard]] double EvalNumber(std::string_view code);
    /// Sets the global variable `name` to the value of `json` when it is a JSON text (RFC
    /// 8259) whose top-level value is not a string, decoded by the engine's native decoder:
    /// the same value as evaluating it, without the compiler's cost and limits. Gives whether
    /// the variable then holds a value (neither null nor undefined), read in the same call.
    /// Nothing, with nothing changed, for any other text (the caller then evaluates it) and
    /// when the call fails (Error says so).
    std::optional<bool> AssignJson(std::string_view name, std::string_view json);
    /// AssignJson, then, only when it decoded the text, LookupTexts of `lookups` in the same
    /// request: `texts` gets what LookupTexts right after it would give, and the error object
    /// is the last lookup's (the decoding's when there are none). When the text is not
    /// decoded no lookup runs and `texts` is left empty.
    std::optional<bool> AssignJson(std::string_view name, std::string_view json,
                                   const std::vector<Lookup>& lookups,
                                   std::vector<std::string>& texts);
    /// The value a Lookup reads, as EvalText and EvalNumber read it; the error object is the
    /// piece's whose value was read (or the first that ended the engine).
    [[nodiscard]] std::string LookupText(const Lookup& lookup);
    [[nodiscard]] double LookupNumber(const Lookup& lookup);
    /// LookupText of each, in one request: the child answers each as soon as it has it, and
    /// each has a time budget of its own from the answer before, so every result, the ones
    /// after a budget-killed lookup included, is what LookupText in turn would give. The
    /// error object is the last lookup's.
    [[nodiscard]] std::vector<std::string> LookupTexts(const std::vector<Lookup>& lookups);
    /// The error object of the last call (all empty for an empty reference).
    [[nodiscard]] ErrorInfo Error() const;

  private:
    friend long testing::ProcessId(ScriptEngine& engine);
    class Impl;
    explicit ScriptEngine(std::shared_ptr<Impl> impl) noexcept;
    std::shared_ptr<Impl> impl_;
};

/// Seams for tests. Not for the system's code.
namespace testing {
/// Sets the time budget of the calls that start from now on; returns the previous one.
std::chrono::milliseconds SetTimeBudget(std::chrono::milliseconds budget);
/// Sets the memory budget of the engines whose process starts from now on; returns the
/// previous one.
std::size_t SetMemoryBudget(std::size_t bytes);
/// While true, Create fails as if the engine could not be made.
void SetCreationFails(bool fails);
/// The process id of the engine's child, starting it if none runs yet; 0 when it has none.
long ProcessId(ScriptEngine& engine);
/// How many children were killed at their time budget since the program started.
std::uint64_t BudgetKills();
/// Whether spares are kept ready (true at first); without, a child starts for each call that
/// finds none.
void SetKeepSpare(bool keep);
/// Waits until the spares being started are ready (or could not be started).
void AwaitSpare();
/// How long after a spare is taken the next one starts; returns the previous delay.
std::chrono::milliseconds SetRearmDelay(std::chrono::milliseconds delay);
/// How many times a call found no spare ready and waited for a child to start.
std::uint64_t WaitedStarts();
/// Another child program (empty: the default one beside the executable).
void SetChildProgram(std::string path);
}  // namespace testing

}  // namespace qelvo::platform::script
