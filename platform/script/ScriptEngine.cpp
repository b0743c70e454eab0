#include "platform/script/ScriptEngine.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>

#include "platform/codepage/Ascii.h"
#include "platform/codepage/Codepage.h"
#include "platform/script/ChildProcess.h"
#include "platform/script/Protocol.h"

namespace qelvo::platform::script {

namespace {

namespace wire = protocol;
using Clock = std::chrono::steady_clock;

std::atomic<bool> creationFails{false};
std::atomic<std::chrono::milliseconds::rep> timeBudget{kTimeBudget.count()};
std::atomic<std::size_t> memoryBudget{kMemoryBudget};
std::atomic<std::uint64_t> budgetKills{0};

// GBK -> the engine's encoding, appended to `out` in one pass: UTF-8 with every UTF-16 unit
// on its own (GBK has no character beyond the BMP, so no unit is a surrogate). ASCII, nearly
// all code and JSON, is the same in both and is copied straight; only the stretches holding
// double-byte characters go through the converter, cut where the one GBK character rule cuts
// (a byte >= 0x80 takes the next with it) and never inside a character, so they decode as the
// whole text would.
void AppendToEngine(std::string& out, std::string_view gbk) {
    // ASCII shorter than this between two double-byte characters goes through the converter
    // with them: one converter call per stretch, not per character.
    constexpr std::size_t kShortAscii = 64;
    std::size_t i = 0;
    while (i < gbk.size()) {
        const std::size_t ascii = i + codepage::AsciiPrefix(gbk.substr(i));
        out.append(gbk.data() + i, ascii - i);
        if (ascii == gbk.size())
            return;
        // The stretch [ascii, end) ends with the ASCII byte after its last double-byte
        // character: the converter is then at a character's start whichever bytes it reads as
        // single (an ASCII byte after an ASCII byte starts a character in every reading).
        std::size_t end = ascii;
        std::size_t run = 0;  // ASCII bytes since the last double-byte character
        for (std::size_t j = ascii; j < gbk.size() && run < kShortAscii;) {
            if (static_cast<unsigned char>(gbk[j]) >= 0x80) {
                j = std::min(j + 2, gbk.size());
                end = std::min(j + 1, gbk.size());
                run = 0;
            } else {
                ++j;
                ++run;
            }
        }
        for (char16_t u : codepage::GbkToUtf16(gbk.substr(ascii, end - ascii))) {
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        i = end;
    }
}

std::string ToEngine(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    AppendToEngine(out, gbk);
    return out;
}

// The engine's encoding -> UTF-16 units: 3-byte forms of surrogates stay single units, 4-byte
// forms become pairs, anything malformed U+FFFD.
std::u16string FromEngineUnits(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; good && k <= extra; ++k) {
            auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            good = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        if (!good) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// `lookups` as the engine reads them: themselves when they are ASCII, as paths and their code
// nearly always are, else converted into `converted`.
const std::vector<Lookup>& ToEngine(const std::vector<Lookup>& lookups,
                                    std::vector<Lookup>& converted) {
    const bool ascii = std::all_of(lookups.begin(), lookups.end(), [](const Lookup& l) {
        return codepage::IsAscii(l.test) && codepage::IsAscii(l.then) &&
               codepage::IsAscii(l.prelude) && codepage::IsAscii(l.read);
    });
    if (ascii)
        return lookups;
    converted.clear();
    converted.reserve(lookups.size());
    for (const Lookup& l : lookups)
        converted.push_back(
            {ToEngine(l.test), ToEngine(l.then), ToEngine(l.prelude), ToEngine(l.read)});
    return converted;
}

std::string ToGbk(std::string_view engineText) {
    if (codepage::IsAscii(engineText))
        return std::string(engineText);
    return codepage::Encode(FromEngineUnits(engineText), "GBK").value_or(std::string());
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A string reads as a number only when it is a plain decimal number.
std::optional<double> StringAsNumber(std::string_view s) {
    s = Trimmed(s);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    std::size_t start = i;
    auto digits = [&] {
        std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (end != s.data() + s.size() && ec != std::errc::result_out_of_range)
        return std::nullopt;
    return negative ? -value : value;
}

bool StringAsBool(std::string_view s) {
    std::string_view word = Trimmed(s);
    if (codepage::EqualIgnoringAsciiCase(word, "true"))
        return true;
    if (codepage::EqualIgnoringAsciiCase(word, "false"))
        return false;
    auto number = StringAsNumber(word);
    return number && *number != 0;
}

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

enum class Want { kNothing, kBool, kText, kNumber };

struct Outcome {
    bool ran = false;
    bool truth = false;
    std::string text;
    double number = 0;
};

// The text of each outcome read with Want::kText.
std::vector<std::string> TextsOf(std::vector<Outcome> outcomes) {
    std::vector<std::string> texts;
    texts.reserve(outcomes.size());
    for (Outcome& outcome : outcomes)
        texts.push_back(std::move(outcome.text));
    return texts;
}

}  // namespace

class ScriptEngine::Impl {
  public:
    explicit Impl(ChildKey key) : key_(std::move(key)) {}

    Outcome Run(std::string_view code, Want want) {
        std::optional<wire::Answer> answer =
            Call(Message(wire::BeginRun(WireWant(want), code.size()), code), code);
        if (!answer || answer->outcome != wire::Outcome::kOk)
            return Outcome{};
        return Read(*answer, want);
    }

    // The decoding, then, only when it took the text, `lookups` in the same request.
    std::optional<bool> AssignJson(std::string_view name, std::string_view json,
                                   const std::vector<Lookup>& lookups, Want want,
                                   std::vector<Outcome>& outcomes) {
        std::vector<Lookup> converted;
        std::optional<wire::Answer> answer =
            Call(Message(wire::BeginAssignJson(ToEngine(name), WireWant(want),
                                               ToEngine(lookups, converted), json.size()),
                         json),
                 json);
        if (!answer || answer->outcome != wire::Outcome::kOk)
            return std::nullopt;
        const bool held = answer->number != 0;
        outcomes = Answers(std::string(), lookups, want);
        return held;
    }

    // One request for all of `lookups`, one answer each: each answer is read within a budget
    // of its own, as separate calls would be.
    std::vector<Outcome> Lookups(const std::vector<Lookup>& lookups, Want want) {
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
    std::vector<Outcome> Answers(const std::string& request, const std::vector<Lookup>& lookups,
                                 Want want) {
        static const std::string kNextAnswer;
        std::vector<Outcome> outcomes(lookups.size());
        for (std::size_t i = 0; i < lookups.size(); ++i) {
            std::optional<wire::Answer> answer = Call(i == 0 ? request : kNextAnswer, {});
            if (answer) {
                const Lookup& l = lookups[i];
                if (answer->outcome == wire::Outcome::kFailed)
                    error_.text = LineOf(answer->branch ? l.then : l.read, error_.line);
                if (answer->outcome == wire::Outcome::kOk)
                    outcomes[i] = Read(*answer, want);
            }
        }
        return outcomes;
    }

    // A request whose last field is `gbk`, converted straight into it: the text's one copy on
    // this side.
    static std::string Message(std::string message, std::string_view gbk) {
        AppendToEngine(message, gbk);
        wire::EndMessage(message);
        return message;
    }

    static wire::Want WireWant(Want want) {
        return want == Want::kNothing ? wire::Want::kNothing
               : want == Want::kText  ? wire::Want::kText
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

    static Outcome Read(const wire::Answer& answer, Want want) {
        Outcome outcome;
        outcome.ran = true;
        switch (answer.kind) {
            case wire::Kind::kUndefined:
            case wire::Kind::kNull:
            case wire::Kind::kNoValue:
                return outcome;
            case wire::Kind::kBoolean:
                outcome.truth = answer.number != 0;
                outcome.number = outcome.truth ? -1 : 0;
                outcome.text = outcome.truth ? "true" : "false";
                return outcome;
            case wire::Kind::kNumber:
                outcome.number = answer.number;
                outcome.truth = answer.number != 0;
                if (want == Want::kText)
                    outcome.text = ToGbk(answer.text);
                return outcome;
            case wire::Kind::kString:
                break;
        }
        switch (want) {
            case Want::kBool:
                outcome.truth = StringAsBool(answer.text);
                break;
            case Want::kText:
                outcome.text = ToGbk(answer.text);
                break;
            case Want::kNumber:
                outcome.number = StringAsNumber(answer.text).value_or(0);
                break;
            case Want::kNothing:
                break;
        }
        return outcome;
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
    return impl_ && impl_->Run(code, Want::kNothing).ran;
}

bool ScriptEngine::Eval(std::string_view code) {
    return impl_ && impl_->Run(code, Want::kNothing).ran;
}

bool ScriptEngine::EvalBool(std::string_view code) {
    return impl_ && impl_->Run(code, Want::kBool).truth;
}

std::string ScriptEngine::EvalText(std::string_view code) {
    return impl_ ? impl_->Run(code, Want::kText).text : std::string();
}

double ScriptEngine::EvalNumber(std::string_view code) {
    return impl_ ? impl_->Run(code, Want::kNumber).number : 0;
}

std::optional<bool> ScriptEngine::AssignJson(std::string_view name, std::string_view json) {
    std::vector<std::string> none;
    return AssignJson(name, json, {}, none);
}

std::optional<bool> ScriptEngine::AssignJson(std::string_view name, std::string_view json,
                                             const std::vector<Lookup>& lookups,
                                             std::vector<std::string>& texts) {
    texts.clear();
    if (!impl_)
        return std::nullopt;
    std::vector<Outcome> outcomes;
    std::optional<bool> held = impl_->AssignJson(name, json, lookups, Want::kText, outcomes);
    if (held)
        texts = TextsOf(std::move(outcomes));
    return held;
}

std::string ScriptEngine::LookupText(const Lookup& lookup) {
    return impl_ ? std::move(impl_->Lookups({lookup}, Want::kText)[0].text) : std::string();
}

double ScriptEngine::LookupNumber(const Lookup& lookup) {
    return impl_ ? impl_->Lookups({lookup}, Want::kNumber)[0].number : 0;
}

std::vector<std::string> ScriptEngine::LookupTexts(const std::vector<Lookup>& lookups) {
    return impl_ ? TextsOf(impl_->Lookups(lookups, Want::kText))
                 : std::vector<std::string>(lookups.size());
}

ErrorInfo ScriptEngine::Error() const {
    return impl_ ? impl_->error_ : ErrorInfo{};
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

std::chrono::milliseconds SetRearmDelay(std::chrono::milliseconds delay) {
    return ChildProcess::SetRearmDelay(delay);
}

std::uint64_t WaitedStarts() {
    return ChildProcess::WaitedStarts();
}

}  // namespace testing

}  // namespace qelvo::platform::script
