// The engine host: the stand-in for the platform's script control.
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

#include "platform/script/ScriptEngine.h"

#include <atomic>
#include <optional>

#include "platform/script/ChildPlatform.h"
#include "platform/script/ChildProcess.h"
#include "platform/script/Coercion.h"
#include "platform/script/EngineText.h"
#include "platform/script/Protocol.h"
#include "platform/script/ScriptEngineTesting.h"

namespace qelvo::platform::script {

namespace {

namespace wire = protocol;
using Clock = std::chrono::steady_clock;

std::atomic<bool> creationFails{false};
std::atomic<std::chrono::milliseconds::rep> timeBudget{kTimeBudget.count()};
std::atomic<std::size_t> memoryBudget{kMemoryBudget};
std::atomic<std::uint64_t> budgetKills{0};

std::string LineOf(std::string_view code, double line) {
    if (line < 1)
        return std::string();
    std::size_t start = 0;
    for (double n = 1; n < line; ++n) {
        start = code.find('\n', start);
        if (start == std::string_view::npos)
            return std::string();
        ++start;
    }
    std::size_t end = code.find('\n', start);
    std::string_view text = code.substr(start, end == std::string_view::npos ? end : end - start);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return std::string(text);
}

const char* SourceOf(double number) {
    if (number == kErrorSyntax)
        return "JavaScript compilation error";
    if (number == kErrorRuntime)
        return "JavaScript runtime error";
    return "JavaScript sandbox";
}

ErrorInfo SandboxError(double number, std::string description) {
    ErrorInfo error;
    error.number = number;
    error.source = "JavaScript sandbox";
    error.description = std::move(description);
    return error;
}

// Which form of its value a call gives its caller (the wire's Want is what the child sends).
enum class Form { kNothing, kBool, kText, kNumber };

// What a call read, in the form asked for.
struct Reading {
    bool ran = false;
    bool truth = false;
    std::string text;
    double number = 0;
};

// The text of each reading made with Form::kText.
std::vector<std::string> TextsOf(std::vector<Reading> readings) {
    std::vector<std::string> texts;
    texts.reserve(readings.size());
    for (Reading& reading : readings)
        texts.push_back(std::move(reading.text));
    return texts;
}

}  // namespace

class ScriptEngine::Impl {
  public:
    explicit Impl(ChildKey key) : key_(std::move(key)) {}

    Reading Run(std::string_view code, Form want) {
        std::optional<wire::Answer> answer =
            Call(Message(wire::BeginRun(WireWant(want), code.size()), code), code);
        if (!answer || answer->outcome != wire::Outcome::kOk)
            return Reading{};
        return Read(*answer, want);
    }

    // The decoding, then, only when it took the text, `lookups` in the same request.
    std::optional<bool> AssignJson(std::string_view name, std::string_view json,
                                   const std::vector<Lookup>& lookups, Form want,
                                   std::vector<Reading>& readings) {
        std::vector<Lookup> converted;
        std::optional<wire::Answer> answer =
            Call(Message(wire::BeginAssignJson(ToEngine(name), WireWant(want),
                                               ToEngine(lookups, converted), json.size()),
                         json),
                 json);
        if (!answer || answer->outcome != wire::Outcome::kOk)
            return std::nullopt;
        const bool held = answer->number != 0;
        readings = Answers(std::string(), lookups, want);
        return held;
    }

    // One request for all of `lookups`, one answer each: each answer is read within a budget
    // of its own, as separate calls would be.
    std::vector<Reading> Lookups(const std::vector<Lookup>& lookups, Form want) {
        if (lookups.empty())
            return {};
        std::vector<Lookup> converted;
        return Answers(wire::EncodeLookups(WireWant(want), ToEngine(lookups, converted)), lookups,
                       want);
    }

    void StartSpare() const { ChildProcess::Prepare(key_); }

    long ProcessId() {
        if (!child_ && !finished_)
            child_ = ChildProcess::Take(key_);
        return child_ ? child_->pid() : 0;
    }

    ErrorInfo error_;

  private:
    // The answers to `lookups`, each read within a budget of its own from the answer before;
    // the first by sending `request`, unless that is empty (the request has gone already).
    std::vector<Reading> Answers(const std::string& request, const std::vector<Lookup>& lookups,
                                 Form want) {
        static const std::string kNextAnswer;
        std::vector<Reading> readings(lookups.size());
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            std::optional<wire::Answer> answer = Call(i == 0 ? request : kNextAnswer, {});
            if (answer) {
                const Lookup& l = lookups[i];
                if (answer->outcome == wire::Outcome::kFailed)
                    error_.text = LineOf(answer->branch ? l.then : l.read, error_.line);
                if (answer->outcome == wire::Outcome::kOk)
                    readings[i] = Read(*answer, want);
            }
        }
        return readings;
    }

    // A request whose last field is `gbk`, converted straight into it: the text's one copy on
    // this side.
    static std::string Message(std::string message, std::string_view gbk) {
        AppendToEngine(message, gbk);
        wire::EndMessage(message);
        return message;
    }

    static wire::Want WireWant(Form want) {
        return want == Form::kNothing ? wire::Want::kNothing
               : want == Form::kText  ? wire::Want::kText
                                      : wire::Want::kValue;
    }

    // One exchange with the child within the time budget: `request` sent and its first answer
    // read, or with an empty request the next answer of the one before. Fills error_ (its
    // line of code from `code`); nothing on failure.
    std::optional<wire::Answer> Call(const std::string& request, std::string_view code) {
        error_ = ErrorInfo{};
        if (!finished_ && !child_) {
            child_ = ChildProcess::Take(key_);
            if (!child_)
                Finish(SandboxError(kErrorRuntime, "the script engine could not be started"));
        }
        if (finished_) {
            error_ = finalError_;
            return std::nullopt;
        }
        std::string body;
        int status = 0;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeBudget.load());
        auto result = request.empty() ? child_->Receive(body, deadline, status)
                                      : child_->Exchange(request, body, deadline, status);
        switch (result) {
            case ChildProcess::Result::kTimedOut:
                ++budgetKills;
                Finish(SandboxError(kErrorBudget, "the script ran past its time budget"));
                return std::nullopt;
            case ChildProcess::Result::kDied:
                Finish(SandboxError(kErrorRuntime, Ended(status)));
                return std::nullopt;
            case ChildProcess::Result::kAnswered:
                break;
        }
        std::optional<wire::Answer> answer = wire::DecodeAnswer(body);
        if (!answer) {
            Finish(SandboxError(kErrorRuntime, "the script engine answered out of turn"));
            return std::nullopt;
        }
        if (answer->outcome == wire::Outcome::kFailed) {
            error_.number = answer->errorNumber;
            error_.source = SourceOf(answer->errorNumber);
            error_.description = ToGbk(answer->text);
            error_.line = answer->line;
            error_.text = LineOf(code, answer->line);
        }
        return answer;
    }

    void Finish(ErrorInfo error) {
        finished_ = true;
        child_.reset();
        finalError_ = std::move(error);
        error_ = finalError_;
    }

    static Reading Read(const wire::Answer& answer, Form want) {
        Reading reading;
        reading.ran = true;
        switch (answer.kind) {
            case wire::Kind::kUndefined:
            case wire::Kind::kNull:
            case wire::Kind::kNoValue:
                return reading;
            case wire::Kind::kBoolean:
                reading.truth = answer.number != 0;
                reading.number = reading.truth ? -1 : 0;
                reading.text = reading.truth ? "true" : "false";
                return reading;
            case wire::Kind::kNumber:
                reading.number = answer.number;
                reading.truth = answer.number != 0;
                if (want == Form::kText)
                    reading.text = ToGbk(answer.text);
                return reading;
            case wire::Kind::kString:
                break;
        }
        switch (want) {
            case Form::kBool:
                reading.truth = StringAsBool(answer.text);
                break;
            case Form::kText:
                reading.text = ToGbk(answer.text);
                break;
            case Form::kNumber:
                reading.number = StringAsNumber(answer.text).value_or(0);
                break;
            case Form::kNothing:
                break;
        }
        return reading;
    }

    ChildKey key_;
    std::unique_ptr<ChildProcess> child_;
    bool finished_ = false;
    ErrorInfo finalError_;
};

ScriptEngine::ScriptEngine() noexcept = default;
ScriptEngine::~ScriptEngine() = default;
ScriptEngine::ScriptEngine(const ScriptEngine&) noexcept = default;
ScriptEngine& ScriptEngine::operator=(const ScriptEngine&) noexcept = default;
ScriptEngine::ScriptEngine(ScriptEngine&&) noexcept = default;
ScriptEngine& ScriptEngine::operator=(ScriptEngine&&) noexcept = default;
ScriptEngine::ScriptEngine(std::shared_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

ScriptEngine ScriptEngine::Create(std::string_view language, std::string_view startup,
                                  std::string_view compiled) {
    if (language != "JavaScript" || creationFails.load())
        return ScriptEngine();
    try {
        std::string program = ChildProgram();
        if (!ChildProcess::Startable(program))
            return ScriptEngine();
        ChildKey key{std::move(program), std::string(compiled), ToEngine(startup),
                     memoryBudget.load(), std::chrono::milliseconds(timeBudget.load())};
        return ScriptEngine(std::make_shared<Impl>(std::move(key)));
    } catch (...) {
        return ScriptEngine();
    }
}

void ScriptEngine::Release() noexcept {
    impl_.reset();
}

long ScriptEngine::ReferenceCount() const noexcept {
    return impl_.use_count();
}

void ScriptEngine::StartSpare() const {
    if (impl_)
        impl_->StartSpare();
}

bool ScriptEngine::AddCode(std::string_view code) {
    return impl_ && impl_->Run(code, Form::kNothing).ran;
}

bool ScriptEngine::Eval(std::string_view code) {
    return impl_ && impl_->Run(code, Form::kNothing).ran;
}

bool ScriptEngine::EvalBool(std::string_view code) {
    return impl_ && impl_->Run(code, Form::kBool).truth;
}

std::string ScriptEngine::EvalText(std::string_view code) {
    return impl_ ? impl_->Run(code, Form::kText).text : std::string();
}

double ScriptEngine::EvalNumber(std::string_view code) {
    return impl_ ? impl_->Run(code, Form::kNumber).number : 0;
}

// The native decoder gives the value evaluating the text would, without the compiler's cost
// and limits; whether the variable then holds a value (neither null nor undefined) is read in
// the same call. Any other text, or a failed call (Error says so), gives nothing and changes
// nothing: the caller then evaluates the text.
std::optional<bool> ScriptEngine::AssignJson(std::string_view name, std::string_view json) {
    std::vector<std::string> none;
    return AssignJson(name, json, {}, none);
}

// `texts` gets what LookupTexts right after it would give, and the error object is the last
// lookup's (the decoding's when there are none); a text not decoded runs no lookup and leaves
// `texts` empty.
std::optional<bool> ScriptEngine::AssignJson(std::string_view name, std::string_view json,
                                             const std::vector<Lookup>& lookups,
                                             std::vector<std::string>& texts) {
    texts.clear();
    if (!impl_)
        return std::nullopt;
    std::vector<Reading> readings;
    std::optional<bool> held = impl_->AssignJson(name, json, lookups, Form::kText, readings);
    if (held)
        texts = TextsOf(std::move(readings));
    return held;
}

// The error object is that of the piece whose value was read (or of the first that ended the
// engine).
std::string ScriptEngine::LookupText(const Lookup& lookup) {
    return impl_ ? std::move(impl_->Lookups({lookup}, Form::kText)[0].text) : std::string();
}

double ScriptEngine::LookupNumber(const Lookup& lookup) {
    return impl_ ? impl_->Lookups({lookup}, Form::kNumber)[0].number : 0;
}

// The child answers each lookup as soon as it has it, and each is read within a budget of its
// own from the answer before: every result, the ones after a budget-killed lookup included, is
// what LookupText in turn would give. The error object is the last lookup's.
std::vector<std::string> ScriptEngine::LookupTexts(const std::vector<Lookup>& lookups) {
    return impl_ ? TextsOf(impl_->Lookups(lookups, Form::kText))
                 : std::vector<std::string>(lookups.size());
}

ErrorInfo ScriptEngine::Error() const {
    return impl_ ? impl_->error_ : ErrorInfo{};
}

bool SparesKept() {
    return ChildProcess::SparesKept();
}

namespace testing {

std::chrono::milliseconds SetTimeBudget(std::chrono::milliseconds budget) {
    return std::chrono::milliseconds(timeBudget.exchange(budget.count()));
}

std::size_t SetMemoryBudget(std::size_t bytes) {
    return memoryBudget.exchange(bytes);
}

void SetCreationFails(bool fails) {
    creationFails.store(fails);
}

long ProcessId(ScriptEngine& engine) {
    return engine.impl_ ? engine.impl_->ProcessId() : 0;
}

std::uint64_t BudgetKills() {
    return budgetKills.load();
}

void SetKeepSpare(bool keep) {
    ChildProcess::SetKeepSpare(keep);
}

void AwaitSpare() {
    ChildProcess::AwaitSpare();
}

std::size_t SparesReady() {
    return ChildProcess::SparesReady();
}

std::chrono::milliseconds SetRearmDelay(std::chrono::milliseconds delay) {
    return ChildProcess::SetRearmDelay(delay);
}

std::uint64_t WaitedStarts() {
    return ChildProcess::WaitedStarts();
}

void SetChildProgram(std::string path) {
    ChildProcess::SetProgram(std::move(path));
}

}  // namespace testing

}  // namespace qelvo::platform::script
