#pragma once
// A sandboxed JavaScript engine: ES5.1 with the language's built-ins only, each engine in a
// child process of its own with a time and a memory budget; strings are GBK bytes.
// How it works and what confines it: ScriptEngine.cpp and ChildProcess.h; the budgets:
// Budgets.h; the seams for tests: ScriptEngineTesting.h.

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

/// What the last call left; all 0 or empty after one that ran without error.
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

/// A counted reference to an engine (copies drive the same one; it ends with the last); a call
/// on an empty reference or one that fails gives false, "" or 0 and never throws. One thread
/// at a time per reference.
class ScriptEngine {
  public:
    /// An empty reference.
    ScriptEngine() noexcept;
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) noexcept;
    ScriptEngine& operator=(const ScriptEngine&) noexcept;
    ScriptEngine(ScriptEngine&&) noexcept;
    ScriptEngine& operator=(ScriptEngine&&) noexcept;

    /// A new engine for exactly "JavaScript" that runs `compiled` (a qelvo-script-compile dump;
    /// one that does not load fails every call) and then `startup` before its first call; empty
    /// for another language or without the child program. Starts no process.
    [[nodiscard]] static ScriptEngine Create(std::string_view language,
                                             std::string_view startup = {},
                                             std::string_view compiled = {});

    [[nodiscard]] bool empty() const noexcept { return !impl_; }
    /// Drops this reference (the engine ends when it was the last one).
    void Release() noexcept;
    /// How many references share this engine; 0 for an empty reference.
    [[nodiscard]] long ReferenceCount() const noexcept;

    /// Readies spare engines with this start-up code in the background (from 250 ms on) and
    /// keeps them ready from then on, each one taken replaced. Until a process asks, it keeps
    /// none: each engine's child starts when its first call needs it.
    void StartSpare() const;

    /// Runs `code` in the global scope (its declarations stay); true when it ran without error.
    bool AddCode(std::string_view code);
    /// Runs `code` and discards its value; true when it ran without error.
    bool Eval(std::string_view code);
    /// `code`'s value as a truth value: a number unless 0, a string by StringAsBool
    /// (Coercion.h), undefined and null false, an object by its string.
    [[nodiscard]] bool EvalBool(std::string_view code);
    /// `code`'s value as text (numbers in the engine's form, undefined ""; null and symbols fail).
    [[nodiscard]] std::string EvalText(std::string_view code);
    /// `code`'s value as a number: true -1, a string by StringAsNumber (Coercion.h), else 0.
    [[nodiscard]] double EvalNumber(std::string_view code);
    /// The global `name` set to a JSON text (top-level value not a string) by the native
    /// decoder; whether it then holds a value; nothing, and nothing changed, for any other text.
    std::optional<bool> AssignJson(std::string_view name, std::string_view json);
    /// AssignJson, then, only when it decoded the text, LookupTexts(lookups) into `texts` in
    /// the same request.
    std::optional<bool> AssignJson(std::string_view name, std::string_view json,
                                   const std::vector<Lookup>& lookups,
                                   std::vector<std::string>& texts);
    /// The value a Lookup reads, as EvalText / EvalNumber read it.
    [[nodiscard]] std::string LookupText(const Lookup& lookup);
    [[nodiscard]] double LookupNumber(const Lookup& lookup);
    /// LookupText of each in one request, each within a budget of its own, as calls in turn.
    [[nodiscard]] std::vector<std::string> LookupTexts(const std::vector<Lookup>& lookups);
    /// The error object of the last call (all empty for an empty reference).
    [[nodiscard]] ErrorInfo Error() const;

  private:
    friend long testing::ProcessId(ScriptEngine& engine);
    class Impl;
    explicit ScriptEngine(std::shared_ptr<Impl> impl) noexcept;
    std::shared_ptr<Impl> impl_;
};

/// Whether this process keeps spare engines ready (since its first StartSpare).
[[nodiscard]] bool SparesKept();

}  // namespace qelvo::platform::script
