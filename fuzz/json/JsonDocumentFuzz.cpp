// The JSON document on arbitrary text and on generated JSON, against real engine processes.
//
// Input: a mode byte, then what the mode reads.
//   mode % 4 == 0 or 1  arbitrary text: NUL-separated fields text, path, value. Parse(text)
//                       (with assignDirectly when mode bit 2 is set), then reads and changes
//                       at the path, changes with the value.
//   mode % 4 == 2       generated JSON: the rest of the input drives a small generator of
//                       well-formed JSON (depth, nesting, escapes, GBK characters, number
//                       forms, blanks, duplicate and "__proto__" names; the top-level value is
//                       never a string, which no road decodes). Mode bit 2 picks the
//                       evaluating road's form (eval or direct assignment).
//   mode % 4 == 3       a stored string: the rest is a value, SetValue("v", value), then
//                       GetText("v").
//
// Invariants:
// - nothing the text, path or value holds harms this process (the sanitizers, the leak check
//   and this target's own checks watch it): every document call returns, within the engine
//   budgets its engine calls may use (with slack for a busy machine), and the descriptors of
//   the engines' streams are given back;
// - generated JSON: the engine's native decoder takes it, and Parse on the native road and on
//   the evaluating road agree on the result and give the same JSON text, which is valid JSON
//   unless a string held U+2400 (the backslash mark, read out as a raw backslash); reads made
//   in the decoding's request give what the same reads after it give;
//   inputs where either road met a budget or its child could not start (a starved machine)
//   are not compared;
// - a stored string reads back as it was, when its GBK form survives the trip through UTF-16:
//   no quote, backslash or line break in it escapes into the statement.
//
// The engine child is the uninstrumented qelvo-script built beside this executable (the
// sanitizers' run-time cannot live under its seccomp filter), so coverage is that of this
// process's side. Budgets are lowered so that a hostile input costs little; the engines'
// children die with this process (the kernel kills them when the thread that started them
// ends).

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/StrictJson.h"
#include "json/JsonDocument.h"
#include "json/JsonDocumentTesting.h"
#include "platform/codepage/Codepage.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"

namespace qelvo::fuzz {
namespace {

namespace script = platform::script;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kBudget{250};
constexpr std::size_t kMemory = std::size_t{64} << 20;
// A document call makes at most this many engine calls (ResolvePath's two, the operation's
// own, Parse's load), each within one budget; the slack covers taking a child and a starved
// machine.
constexpr int kEngineCallsPerCall = 4;
constexpr std::chrono::milliseconds kSlack{5000};
constexpr int kMaxDepth = 6;

// Runs one document call and checks it returned within its budgets.
template <typename Call>
auto Timed(const char* what, Call&& call) {
    const Clock::time_point start = Clock::now();
    struct Check {
        const char* what;
        Clock::time_point start;
        ~Check() {
            const auto spent = Clock::now() - start;
            FUZZ_CHECK(spent <= kEngineCallsPerCall * kBudget + kSlack, {"call", what});
        }
    } check{what, start};
    return call();
}

// Whether the machine, not the code, may have decided what the document holds: a call ran past
// its time budget, or the engine's child could not start (its start-up code runs under the
// same budget, which a starved machine can miss). A finished engine repeats its final error.
bool Starved(std::uint64_t killsBefore, const JsonDocument& doc) {
    const script::ErrorInfo error = doc.GetEngine().Error();
    return script::testing::BudgetKills() != killsBefore || error.number == script::kErrorBudget ||
           error.description == "the script engine could not be started";
}

// This process's open sockets, each as "fd:socket:[inode]": the engines' streams are sockets,
// and nothing else here opens one (libFuzzer's symbolizer talks over pipes).
std::vector<std::string> OpenSockets() {
    std::vector<std::string> open;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
                continue;
            char target[256] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && std::string_view(target).starts_with("socket:"))
                open.push_back(std::string(entry->d_name) + ":" + target);
        }
        closedir(dir);
    }
    return open;
}

void ArbitraryText(FuzzInput& in, bool direct) {
    const Text text(in.Field()), path(in.Field()), value(in.Field());
    JsonDocument doc;
    ScriptError error;
    Timed("Parse", [&] { return doc.Parse(text, direct, &error); });
    std::vector<Text> pieces;
    Timed("Exists", [&] { return doc.Exists(path); });
    Timed("GetType", [&] { return doc.GetType(path); });
    Timed("GetText", [&] { return doc.GetText(path); });
    Timed("GetText json", [&] { return doc.GetText(path, true); });
    Timed("GetCount", [&] { return doc.GetCount(path); });
    Timed("GetNumber", [&] { return doc.GetNumber(path); });
    Timed("GetMemberNames", [&] { return doc.GetMemberNames(pieces, path); });
    Timed("GetAllValues", [&] { return doc.GetAllValues(pieces, path, true); });
    Timed("SetValue", [&] { return doc.SetValue(path, value); });
    Timed("AddItem", [&] { return doc.AddItem(value, path); });
    Timed("SetNumber", [&] { return doc.SetNumber(path, 0.5); });
    Timed("SetValue json", [&] { return doc.SetValue(path, value, true); });
    Timed("DeleteMember", [&] { return doc.DeleteMember(path); });
    Timed("ToJson", [&] { return doc.ToJson(); });
}

// Well-formed JSON from the input's bytes. Byte() gives 0 once the input is used up, which
// ends every container and picks null, so the text always closes.
class Generator {
  public:
    explicit Generator(FuzzInput& in) : in_(in) {}

    std::string TopLevel() {
        const int kind = Byte() % 4;
        if (kind == 0)
            Literal();
        else if (kind == 1)
            Number();
        else if (kind == 2)
            Array(1);
        else
            Object(1);
        Blanks();
        return std::move(out_);
    }

  private:
    std::uint8_t Byte() { return in_.Byte(); }

    // Blanks where the grammar allows them, when the input asks for them.
    void Blanks() {
        const std::uint8_t b = Byte();
        if (b < 0xF0)
            return;
        static constexpr char kBlanks[] = {' ', '\t', '\r', '\n'};
        for (int k = 0; k <= (b & 3); ++k)
            out_ += kBlanks[(b >> k) & 3];
    }

    void Value(int depth) {
        Blanks();
        const int kind = Byte() % 5;
        if (kind == 3 && depth < kMaxDepth)
            Array(depth + 1);
        else if (kind == 4 && depth < kMaxDepth)
            Object(depth + 1);
        else if (kind == 2)
            String();
        else if (kind == 1)
            Number();
        else
            Literal();
        Blanks();
    }

    void Literal() {
        static constexpr const char* kWords[] = {"null", "true", "false"};
        out_ += kWords[Byte() % 3];
    }

    void Digits(int count, bool leadingZeroAllowed) {
        for (int k = 0; k < count; ++k) {
            int d = Byte() % 10;
            if (k == 0 && !leadingZeroAllowed && d == 0)
                d = 1;
            out_ += static_cast<char>('0' + d);
        }
    }

    void Number() {
        const std::uint8_t shape = Byte();
        if (shape & 1)
            out_ += '-';
        const int intDigits = (shape >> 1) & 7;  // 0: the integer part is "0"
        if (intDigits == 0)
            out_ += '0';
        else
            Digits(intDigits == 7 ? 7 + Byte() % 24 : intDigits, false);
        if (shape & 0x10) {
            out_ += '.';
            Digits(1 + Byte() % 20, true);
        }
        if (shape & 0x20) {
            const std::uint8_t e = Byte();
            out_ += (e & 1) ? 'E' : 'e';
            if (e & 2)
                out_ += (e & 4) ? '-' : '+';
            Digits(1 + (e >> 3) % 4, true);
        }
    }

    static char Hex(int h) { return "0123456789abcdefABCDEF"[h % 22]; }

    void String() {
        out_ += '"';
        const int length = Byte() % 12;
        for (int k = 0; k < length; ++k) {
            const std::uint8_t b = Byte();
            if (b < 0x60) {
                // Printable ASCII, quote and backslash escaped.
                const char c = static_cast<char>(0x20 + b);
                if (c == '"' || c == '\\')
                    out_ += '\\';
                out_ += c;
            } else if (b < 0x70) {
                out_ += '\\';
                out_ += "\"\\/bfnrt"[b % 8];
            } else if (b < 0x90) {
                out_ += "\\u";
                for (int h = 0; h < 4; ++h)
                    out_ += Hex(Byte());
            } else if (b < 0xA0) {
                // A few code units that matter to script: line and paragraph separators,
                // surrogates, the backslash mark, NUL, the byte-order mark.
                static constexpr const char* kUnits[] = {"\\u2028", "\\u2029", "\\ud800",
                                                         "\\udc00", "\\u2400", "\\u0000",
                                                         "\\ufeff", "\\u007f"};
                out_ += kUnits[b % 8];
            } else {
                // A double-byte character that decodes as one: an unassigned pair would be
                // read as a replacement and its trail byte taken afresh, which may swallow
                // the escape after it.
                std::string pair{static_cast<char>(0x81 + Byte() % 0x7E),
                                 static_cast<char>(0x40 + Byte() % 0xBF)};
                const std::u16string wide = platform::codepage::GbkToUtf16(pair);
                if (wide.size() != 1 || wide[0] == u'\uFFFD' ||
                    platform::codepage::Utf16ToGbk(wide) != pair)
                    pair = "\xD6\xD0";
                out_ += pair;
            }
        }
        out_ += '"';
    }

    void Array(int depth) {
        out_ += '[';
        const int count = Byte() % 5;
        for (int k = 0; k < count; ++k) {
            if (k > 0)
                out_ += ',';
            Value(depth);
        }
        Blanks();
        out_ += ']';
    }

    void Object(int depth) {
        out_ += '{';
        const int count = Byte() % 5;
        for (int k = 0; k < count; ++k) {
            if (k > 0)
                out_ += ',';
            Blanks();
            const std::uint8_t name = Byte();
            // Names that collide, look like indexes or touch the prototype, or any string.
            static constexpr const char* kNames[] = {"\"a\"",      "\"__proto__\"", "\"1\"",
                                                     "\"length\"", "\"toJSON\"",    "\"\""};
            if (name < 6 * 32)
                out_ += kNames[name % 6];
            else
                String();
            Blanks();
            out_ += ':';
            Value(depth);
        }
        out_ += '}';
    }

    FuzzInput& in_;
    std::string out_;
};

// Valid JSON once read as UTF-8, where no trail byte of a double-byte character looks like a
// backslash or a quote.
bool ValidGbkJson(std::string_view gbk) {
    const std::optional<std::string> utf8 = platform::codepage::Convert(gbk, "GBK", "UTF-8");
    return utf8 && StrictJson::Valid(*utf8);
}

void GeneratedJson(FuzzInput& in, bool direct) {
    const std::string json = Generator(in).TopLevel();
    FUZZ_CHECK(ValidGbkJson(json), {"generated", json});
    const Text text(json);
    const std::uint64_t kills = script::testing::BudgetKills();

    JsonDocument decoded;
    ScriptError decodedError;
    const bool decodedResult =
        Timed("Parse", [&] { return decoded.Parse(text, std::nullopt, &decodedError); });
    const Text decodedJson = Timed("ToJson", [&] { return decoded.ToJson(); });
    // Reads in the decoding's request give what reads after the Parse give (three, so the
    // call stays within kEngineCallsPerCall budgets).
    const std::vector<Text> paths = {"da", "[0]", "a"};
    const std::vector<Text> separateTexts =
        Timed("GetTexts", [&] { return decoded.GetTexts(paths); });
    JsonDocument together;
    std::vector<Text> togetherTexts;
    const bool togetherResult = Timed(
        "ParseAndGetTexts", [&] { return together.ParseAndGetTexts(text, paths, togetherTexts); });
    script::ScriptEngine probe = decoded.GetEngine();
    const bool taken = probe.AssignJson("probe", json).has_value();

    const bool native = testing::SetNativeJsonDecoding(false);
    JsonDocument evaluated;
    ScriptError evaluatedError;
    const bool evaluatedResult =
        Timed("Parse", [&] { return evaluated.Parse(text, direct, &evaluatedError); });
    testing::SetNativeJsonDecoding(native);
    const Text evaluatedJson = Timed("ToJson", [&] { return evaluated.ToJson(); });

    if (Starved(kills, decoded) || Starved(kills, evaluated) || Starved(kills, together))
        return;
    FUZZ_CHECK(taken, {"json", json});
    FUZZ_CHECK(togetherResult == decodedResult && togetherTexts == separateTexts, {"json", json});
    FUZZ_CHECK(decodedResult == evaluatedResult && decodedError.number == evaluatedError.number,
               {"json", json}, {"evaluated error", evaluatedError.description.view()});
    FUZZ_CHECK(decodedJson == evaluatedJson, {"json", json}, {"decoded", decodedJson.view()},
               {"evaluated", evaluatedJson.view()});
    // U+2400 is the backslash mark, which every read gives out as a raw backslash.
    if (json.find("\\u2400") == std::string::npos)
        FUZZ_CHECK(ValidGbkJson(decodedJson.view()), {"json", json},
                   {"json text", decodedJson.view()});
}

void StoredString(FuzzInput& in) {
    const Text value(in.Rest());
    const std::uint64_t kills = script::testing::BudgetKills();
    JsonDocument doc;
    Timed("SetValue", [&] { return doc.SetValue("v", value); });
    const Text read = Timed("GetText", [&] { return doc.GetText("v"); });
    const std::string trip =
        platform::codepage::Utf16ToGbk(platform::codepage::GbkToUtf16(value.view()));
    if (trip != value.str() || Starved(kills, doc))
        return;
    FUZZ_CHECK(read == value, {"value", value.view()}, {"read", read.view()});
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qelvo::platform::script::testing::SetTimeBudget(qelvo::fuzz::kBudget);
    qelvo::platform::script::testing::SetMemoryBudget(qelvo::fuzz::kMemory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo::fuzz;
    static const std::size_t sockets = OpenSockets().size();
    FuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    const bool direct = mode & 4;
    switch (mode % 4) {
        case 2:
            GeneratedJson(in, direct);
            break;
        case 3:
            StoredString(in);
            break;
        default:
            ArbitraryText(in, direct);
    }
    // Besides what was open at first, only the two spare children's streams stay. While a
    // spare is being started, or a child let go is being ended, its ends are open too, so a
    // surplus must last to count: a socket kept per input would.
    constexpr std::size_t kSpares = 2;
    std::vector<std::string> open = OpenSockets();
    for (int k = 0; k < 5 && open.size() > sockets + kSpares; ++k) {
        qelvo::platform::script::testing::AwaitSpare();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        open = OpenSockets();
    }
    std::string shown = std::to_string(sockets) + " at first, now:";
    for (const std::string& d : open)
        shown += " " + d;
    FUZZ_CHECK(open.size() <= sockets + kSpares, {"sockets", shown});
    return 0;
}
