#include "json/JsonDocument.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "platform/codepage/Codepage.h"
#include "platform/com/Com.h"
#include "text/GbkSearch.h"

namespace qelvo {

// JsonHelperScript's bytecode, made with its text at build time from JsonHelperScript.js.
extern const unsigned char JsonHelperScriptBytecode[];
extern const std::size_t JsonHelperScriptBytecodeSize;

namespace {

namespace com = platform::com;
using platform::script::Lookup;
using platform::script::ScriptEngine;

// Appended to every read of text or JSON text: the backslash marks become backslashes again.
// (The script string '\\' is one backslash.)
const Text kMarksToBackslashes = ".replace(str_reg, '\\\\')";

// The code that reads the value of `expression` as JSON text.
Text JsonTextCode(const Text& expression) {
    return "JSON.stringify(" + expression + ")" + kMarksToBackslashes;
}

// The code that reads the value of `expression` as text (GetText's plain form).
Text PlainTextCode(const Text& expression) {
    return expression + ".toString()" + kMarksToBackslashes;
}

// GetAllValues joins the values with this inside the engine, so that they come back in one
// answer, and cuts them here again. A bracketed date stamp: text that a value is most unlikely to
// hold (one that does is cut in two). These exact bytes are documented behaviour ("Pieces" in
// the header) and pinned by the tests: keep them.
constexpr std::u8string_view kValueSeparator = u8"[2020年7月20日20时0分0秒]";

// Whether Parse may take the native decoder's road (a test seam turns it off to compare the roads).
std::atomic<bool> nativeJsonDecoding{true};

// The separator in GBK, converted on first use (the conversion needs the codepage layer).
const Text& ValueSeparator() {
    static const Text separator = GbkText(kValueSeparator);
    return separator;
}

Text Index(std::int32_t index) {
    return Text(std::to_string(index));
}

// The engine's numbers as the system keeps them: truncated toward zero, low 32 bits.
std::int32_t LowBits(double value) {
    if (!std::isfinite(value))
        return 0;
    double low = std::fmod(std::trunc(value), 4294967296.0);
    if (low < 0)
        low += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

// `value` escaped for a single-quoted script string: backslash, both quotes, CR and LF.
// The escaping works on characters, not bytes, so a byte that is no complete GBK character
// can never swallow an escape and let the rest of the value run as script.
Text EscapedForSingleQuotes(const Text& value) {
    const std::u16string wide = platform::codepage::GbkToUtf16(value.view());
    std::u16string escaped;
    escaped.reserve(wide.size() + 8);
    for (char16_t c : wide) {
        switch (c) {
            case u'\\':
                escaped += u"\\\\";
                break;
            case u'\'':
                escaped += u"\\'";
                break;
            case u'"':
                escaped += u"\\\"";
                break;
            case u'\r':
                escaped += u"\\r";
                break;
            case u'\n':
                escaped += u"\\n";
                break;
            default:
                escaped += c;
        }
    }
    return Text(platform::codepage::Utf16ToGbk(escaped));
}

Text Quoted(const Text& value) {
    return "'" + value + "'";
}

}  // namespace

JsonDocument::JsonDocument() : variableName("da") {
    Init();
}

JsonDocument::JsonDocument(Text name, ScriptEngine sharedEngine, Shared)
    : variableName(std::move(name)), engine(std::move(sharedEngine)) {
    // A copy keeps the component library initialised for as long as it holds the engine,
    // whichever document goes first.
    com::Initialize();
    holdsCom = true;
}

JsonDocument::~JsonDocument() {
    engine.Release();
    if (holdsCom)
        com::Uninitialize();
}

JsonDocument::JsonDocument(JsonDocument&& other) noexcept
    : variableName(std::move(other.variableName)),
      engine(std::move(other.engine)),
      holdsCom(std::exchange(other.holdsCom, false)) {}

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    if (this != &other) {
        engine.Release();
        if (holdsCom)
            com::Uninitialize();
        variableName = std::move(other.variableName);
        engine = std::move(other.engine);
        holdsCom = std::exchange(other.holdsCom, false);
    }
    return *this;
}

JsonDocument JsonDocument::Copy() const {
    return JsonDocument(variableName, engine, Shared{});
}

void JsonDocument::Init() {
    // One initialisation per document however often Init runs, undone once by the destructor.
    if (!holdsCom) {
        com::Initialize();
        holdsCom = true;
    }
    // The helper script (loaded from the bytecode the build made of it) and the globals are
    // the engine's start-up code: a spare engine has run them before it is needed.
    Text startup = "var " + variableName +
                   " = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, "
                   "'g')";
    engine = ScriptEngine::Create(
        "JavaScript", startup.view(),
        std::string_view(reinterpret_cast<const char*>(JsonHelperScriptBytecode),
                         JsonHelperScriptBytecodeSize));
}

bool JsonDocument::Parse(const Text& json, std::optional<bool> assignDirectly, ScriptError* error) {
    std::optional<bool> held;
    std::vector<std::string> none;
    if (!Load(json, assignDirectly, {}, none, held))
        return false;
    if (error) {
        platform::script::ErrorInfo info = engine.Error();
        error->number = LowBits(info.number);
        error->source = Text(std::move(info.source));
        error->description = Text(std::move(info.description));
        error->helpFile = Text(std::move(info.helpFile));
        error->helpContext = LowBits(info.helpContext);
        error->text = Text(std::move(info.text));
        error->line = LowBits(info.line);
        error->column = LowBits(info.column);
    }
    // The decoder's answer already says what "da != null" would.
    return held ? *held : EvalBool(variableName + " != null");
}

bool JsonDocument::ParseAndGetTexts(const Text& json, const std::vector<Text>& paths,
                                    std::vector<Text>& texts) {
    if (!OneTrip()) {
        const bool holds = Parse(json);
        texts = GetTexts(paths);
        return holds;
    }
    std::optional<bool> held;
    std::vector<std::string> read;
    const bool loaded = Load(json, std::nullopt, ReadLookups(paths), read, held);
    if (held) {
        texts.clear();
        for (std::string& text : read)
            texts.emplace_back(std::move(text));
        return *held;
    }
    // Evaluated, or no engine: the reads go on their own, as after Parse.
    const bool holds = loaded && EvalBool(variableName + " != null");
    texts = GetTexts(paths);
    return holds;
}

// Parse's loading: a fresh engine (Init), then the text decoded natively, with `lookups` run in
// the same request (their texts into `texts`), or else evaluated. False when there is no
// engine; `held` is the decoder's answer, nothing when the text was evaluated.
bool JsonDocument::Load(const Text& json, std::optional<bool> assignDirectly,
                        const std::vector<Lookup>& lookups, std::vector<std::string>& texts,
                        std::optional<bool>& held) {
    held.reset();
    // The old engine is let go once this load is over: its end (the engine keeper woken, the
    // process killed and reaped) then no longer runs beside the new engine's first request.
    ScriptEngine previous;
    if (!engine.empty()) {
        previous = std::move(engine);
        Init();
    }
    if (engine.empty())
        return false;
    // A JSON text gives the same value on either road; the decoder is linear and has none of
    // the compiler's limits.
    if (nativeJsonDecoding.load())
        held = engine.AssignJson(variableName.view(), json.view(), lookups, texts);
    if (!held) {
        engine.Eval(("var " + variableName + " = null").view());
        Text load = assignDirectly.value_or(false)
                        ? "var " + variableName + " = " + json
                        : "var " + variableName + " = eval(" + json + ")";
        engine.AddCode(load.view());
    }
    return true;
}

bool JsonDocument::Clear() {
    return EvalBool(variableName + " = {}");
}

Text JsonDocument::ToJson() {
    return EvalText(JsonTextCode(variableName));
}

bool JsonDocument::SetValue(const Text& path, const Text& value, std::optional<bool> asJson) {
    Text p = path;
    bool held = ResolvePath(p);
    if (asJson.value_or(false)) {
        Text merged = value.empty() ? Text("{}") : value;
        Text kind = EvalText("Object.prototype.toString.call(" + p + ")");
        if (held && kind == Text("[object Object]"))
            return EvalBool(p + " = get__extend(" + p + ", " + merged + ")");
        return EvalBool(p + " = eval(" + value + ")");
    }
    // The script regex /\\/g matches one backslash: each is stored as the mark.
    return EvalBool(p + " = '" + EscapedForSingleQuotes(value) + "'.replace(/\\\\/g, str_Code)");
}

bool JsonDocument::SetExpression(const Text& path, const Text& expression) {
    return EvalBool(Resolved(path) + " = eval(" + expression + ")");
}

bool JsonDocument::ResolvePath(Text& path) {
    if (MayBeFullExpression(path) && EvalBool(path + " != null"))
        return true;
    path = UnderDocument(path);
    return EvalBool(path + " != null");
}

// A path that names the variable itself or a member or element of it may already be a full
// expression. Any other path, "data.x" included, is one only when the engine holds a global of
// that name, which it never does: testing it would cost a trip that cannot succeed.
bool JsonDocument::MayBeFullExpression(const Text& path) const {
    std::string_view p = path.view();
    std::string_view name = variableName.view();
    return p.substr(0, name.size()) == name &&
           (p.size() == name.size() || p[name.size()] == '.' || p[name.size()] == '[');
}

Text JsonDocument::UnderDocument(const Text& path) const {
    if (path.empty())
        return variableName;
    if (path.view().front() == '[')
        return variableName + path;
    return variableName + "." + path;
}

// ResolvePath and the read that follows it as one request to the engine: the same statements,
// evaluated by the engine without a trip back in between. Only for a document whose
// ResolvePath is this class's own (see OneTrip).
template <typename ReadOf>
Lookup JsonDocument::ResolvedRead(const Text& path, ReadOf readOf) const {
    Lookup lookup;
    if (MayBeFullExpression(path)) {
        lookup.test = (path + " != null").str();
        lookup.then = readOf(path).str();
    }
    Text p = UnderDocument(path);
    lookup.prelude = (p + " != null").str();
    lookup.read = readOf(p).str();
    return lookup;
}

// A subclass may override ResolvePath, and every path operation must go through it; C++ cannot
// tell portably whether one virtual is overridden, so any subclass takes the road of separate
// calls and only this class itself the one-trip road.
bool JsonDocument::OneTrip() const {
    return typeid(*this) == typeid(JsonDocument);
}

bool JsonDocument::Exists(const Text& path) {
    Text p = path;
    return ResolvePath(p);
}

JsonValueType JsonDocument::GetType(const Text& path) {
    Text p = Resolved(path);
    if (EvalBool(p + " == null"))
        return JsonValueType::Absent;
    Text kind = EvalText("Object.prototype.toString.call(" + p + ")");
    static const std::pair<const char*, JsonValueType> kKinds[] = {
        {"[object String]", JsonValueType::StringValue},
        {"[object Array]", JsonValueType::ArrayValue},
        {"[object Object]", JsonValueType::ObjectValue},
        {"[object Number]", JsonValueType::NumberValue},
        {"[object Boolean]", JsonValueType::BooleanValue},
    };
    for (const auto& [name, type] : kKinds) {
        if (kind == Text(name))
            return type;
    }
    return JsonValueType::OtherValue;
}

Text JsonDocument::GetText(const Text& path, std::optional<bool> asJson) {
    if (asJson.value_or(false))
        return ReadText(path, JsonTextCode);
    return ReadText(path, PlainTextCode);
}

std::vector<Text> JsonDocument::GetTexts(const std::vector<Text>& paths) {
    std::vector<Text> texts;
    texts.reserve(paths.size());
    if (!OneTrip()) {
        for (const Text& path : paths)
            texts.push_back(GetText(path));
        return texts;
    }
    for (std::string& text : engine.LookupTexts(ReadLookups(paths)))
        texts.emplace_back(std::move(text));
    return texts;
}

// GetText's reads of `paths` as lookups, for the one-trip road.
std::vector<Lookup> JsonDocument::ReadLookups(const std::vector<Text>& paths) const {
    std::vector<Lookup> lookups;
    lookups.reserve(paths.size());
    for (const Text& path : paths)
        lookups.push_back(ResolvedRead(path, PlainTextCode));
    return lookups;
}

std::int32_t JsonDocument::GetMemberNames(std::vector<Text>& names, const Text& path) {
    names =
        SplitText(ReadText(path, [](const Text& p) { return "get__name_All(" + p + ")"; }), "\r\n");
    return static_cast<std::int32_t>(names.size());
}

std::int32_t JsonDocument::GetCount(const Text& path) {
    return LowBits(ReadNumber(path, [](const Text& p) { return "get__count(" + p + ")"; }));
}

JsonDocument JsonDocument::GetSubDocument(const Text& path) {
    JsonDocument temporary;
    temporary.Parse(ReadText(path, JsonTextCode));
    return temporary.Copy();
}

bool JsonDocument::AddItem(const Text& value, const Text& path, std::optional<bool> isExpression,
                           std::optional<bool> atFront) {
    Text p = Resolved(path);
    Text item = isExpression.value_or(false) ? value : Quoted(value);
    Text add = atFront.value_or(false) ? Text(".unshift(") : Text(".push(");
    return EvalBool("if (Object.prototype.toString.call(" + p + ") != '[object Array]') { " + p +
                    " = new Array() } " + p + add + item + ")");
}

JsonDocument JsonDocument::GetItemDocument(std::int32_t index, const Text& path) {
    JsonDocument temporary;
    const Text item = "[" + Index(index) + "]";
    temporary.Parse(ReadText(path, [&](const Text& p) { return JsonTextCode(p + item); }));
    return temporary.Copy();
}

Text JsonDocument::GetItemText(std::int32_t index, const Text& path, std::optional<bool> asJson) {
    const Text item = "[" + Index(index) + "]";
    if (asJson.value_or(false))
        return ReadText(path, [&](const Text& p) { return JsonTextCode(p + item); });
    return ReadText(path, [&](const Text& p) { return p + item + kMarksToBackslashes; });
}

bool JsonDocument::SetItem(std::int32_t index, const Text& path, const Text& value,
                           std::optional<bool> isExpression) {
    Text p = Resolved(path);
    Text item = isExpression.value_or(false) ? value : Quoted(value);
    return EvalBool(p + "[" + Index(index) + "] = " + item);
}

bool JsonDocument::RemoveItem(std::int32_t index, const Text& path) {
    Text p = Resolved(path);
    return EvalBool(p + ".splice(" + Index(index) + ", 1)");
}

bool JsonDocument::DeleteMember(const Text& path) {
    return EvalBool("delete " + Resolved(path));
}

bool JsonDocument::SetNumber(const Text& path, double number) {
    Text p = Resolved(path);
    // "inf" and "nan" are no script numbers; they are refused rather than looked up as names.
    if (!std::isfinite(number))
        return false;
    // "%.13g" of the C locale whatever LC_NUMERIC says: a comma decimal mark would make the
    // statement a comma expression that stores the integer part.
    char digits[32];
    auto written =
        std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 13);
    return EvalBool(p + " = " + Text(std::string_view(digits, written.ptr - digits)));
}

double JsonDocument::GetNumber(const Text& path) {
    return ReadNumber(path, [](const Text& p) { return p; });
}

Text JsonDocument::GetJson(const Text& path) {
    return ReadText(path, JsonTextCode);
}

ScriptEngine JsonDocument::GetEngine() const {
    return engine;
}

void JsonDocument::StartSpareEngine() const {
    engine.StartSpare();
}

std::int32_t JsonDocument::GetAllValues(std::vector<Text>& values, const Text& path,
                                        std::optional<bool> recursive) {
    Text p = Resolved(path);
    engine.Eval("var str_all = new Array()");
    engine.Eval(
        ("get__nodeValue(" + p + ", " + (recursive.value_or(false) ? "true" : "false") + ")")
            .view());
    values = SplitText(EvalText("str_all.join('" + ValueSeparator() + "')"), ValueSeparator());
    return static_cast<std::int32_t>(values.size());
}

template <typename ReadOf>
Text JsonDocument::ReadText(const Text& path, ReadOf readOf) {
    if (OneTrip())
        return Text(engine.LookupText(ResolvedRead(path, readOf)));
    return EvalText(readOf(Resolved(path)));
}

template <typename ReadOf>
double JsonDocument::ReadNumber(const Text& path, ReadOf readOf) {
    if (OneTrip())
        return engine.LookupNumber(ResolvedRead(path, readOf));
    return engine.EvalNumber(readOf(Resolved(path)).view());
}

Text JsonDocument::Resolved(const Text& path) {
    Text p = path;
    ResolvePath(p);
    return p;
}

Text JsonDocument::EvalText(const Text& code) {
    return Text(engine.EvalText(code.view()));
}

bool JsonDocument::EvalBool(const Text& code) {
    return engine.EvalBool(code.view());
}

bool testing::SetNativeJsonDecoding(bool on) {
    return nativeJsonDecoding.exchange(on);
}

}  // namespace qelvo
