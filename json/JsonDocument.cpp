// The JSON document. The value lives in the engine's global variable "da". Every operation builds a
// short statement around it and evaluates it, so a path or a parsed text is script: lenient JSON
// (unquoted names, single quotes) is accepted, and whatever a text holds runs in the engine's
// sandbox (no host objects, a time and memory budget per evaluation).
//
// Paths are GBK Text holding a member expression relative to the document: "data.list[0].name",
// "[2]" for an array document, "" for the whole document. A path that is "da" or starts with
// "da." or "da[" and already holds a value is taken as a full expression ("da.code"); any
// other is put under the document ("code" -> da.code, "data.x" -> da.data.x, "da.code" with no
// such member -> da.da.code).
//
// A read (GetText, GetJson, GetNumber, GetCount, GetItemText, GetMemberNames and the
// sub-document reads) evaluates ResolvePath's statements and its own in the engine as one
// request, with the results those statements give one by one. A subclass's document takes
// separate calls instead, so that its ResolvePath is called as the operation table says
// (JsonDocument.h, the class).
//
// Backslashes: a text stored by SetValue keeps each backslash as the mark U+2400 inside the
// engine, and every read of text or JSON text (ToJson, GetText, GetItemText, GetJson, and the
// sub-document reads) turns the marks back into raw backslashes. A backslash that came in
// through parsed JSON is an ordinary character and comes out escaped as "\\".
//
// JSON text is compact (no blanks, no line breaks), members in enumeration order, undefined
// and function members left out, null for such array elements and for non-finite numbers,
// dates as "YYYY-MM-DDTHH:MM:SSZ" (UTC; years outside 0-9999 as +YYYYYY or -YYYYYY), strings
// escaped as \" \\ \b \t \n \f \r and \uXXXX (lower-case hex) for U+0000-001F, U+007F-009F,
// U+00AD, U+0600-0604, U+070F, U+17B4-17B5, U+200C-200F, U+2028-202F, U+2060-206F, U+FEFF and
// U+FFF0-FFFF; every other character as is.
//
// Nothing throws and nothing is shown: a failure gives the empty value of the result type.
// A document and its copies stay on the thread that made them.

#include "json/JsonDocument.h"

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "json/JsonDocumentSteps.h"
#include "json/JsonDocumentTesting.h"
#include "json/Statements.h"
#include "platform/com/Com.h"
#include "text/GbkSearch.h"

namespace qelvo {

// JsonHelperScript's bytecode, made with its text at build time from JsonHelperScript.js.
extern const unsigned char JsonHelperScriptBytecode[];
extern const std::size_t JsonHelperScriptBytecodeSize;

namespace {

namespace com = platform::com;
using namespace statements;
using platform::script::Lookup;
using platform::script::ScriptEngine;

// Whether Parse may take the native decoder's road (a test seam turns it off to compare the roads).
std::atomic<bool> nativeJsonDecoding{true};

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
    // The helper script, loaded from the bytecode the build made of it, declares the globals
    // too: a spare engine has run it before it is needed.
    engine = ScriptEngine::Create(
        "JavaScript", {},
        std::string_view(reinterpret_cast<const char*>(JsonHelperScriptBytecode),
                         JsonHelperScriptBytecodeSize));
}

bool JsonDocument::Parse(const Text& json, std::optional<bool> assignDirectly, ScriptError* error) {
    std::optional<bool> held;
    std::vector<std::string> none;
    if (!Steps::Load(*this, json, assignDirectly, {}, none, held))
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
    return held ? *held : Steps::EvalBool(*this, variableName + " != null");
}

// Parse's loading: a fresh engine (Init), then the text decoded natively, with `lookups` run in
// the same request (their texts into `texts`), or else evaluated. False when there is no
// engine; `held` is the decoder's answer, nothing when the text was evaluated.
bool JsonDocument::Steps::Load(JsonDocument& d, const Text& json,
                               std::optional<bool> assignDirectly,
                               const std::vector<Lookup>& lookups, std::vector<std::string>& texts,
                               std::optional<bool>& held) {
    held.reset();
    // With spares kept (the window), the old engine is let go once this load is over: its end
    // (the engine keeper woken, the process killed and reaped) then no longer runs beside the
    // new engine's first request. Without (a windowless run), the new engine's child starts
    // now anyway: the old one ends first, and the two never take memory side by side.
    ScriptEngine previous;
    if (!d.engine.empty()) {
        previous = std::move(d.engine);
        if (!platform::script::SparesKept())
            previous.Release();
        d.Init();
    }
    if (d.engine.empty())
        return false;
    // A JSON text gives the same value on either road; the decoder is linear and has none of
    // the compiler's limits.
    if (nativeJsonDecoding.load())
        held = d.engine.AssignJson(d.variableName.view(), json.view(), lookups, texts);
    if (!held) {
        d.engine.Eval(("var " + d.variableName + " = null").view());
        Text load = assignDirectly.value_or(false)
                        ? "var " + d.variableName + " = " + json
                        : "var " + d.variableName + " = eval(" + json + ")";
        d.engine.AddCode(load.view());
    }
    return true;
}

bool JsonDocument::Clear() {
    return Steps::EvalBool(*this, variableName + " = {}");
}

Text JsonDocument::ToJson() {
    return Steps::EvalText(*this, JsonTextCode(variableName));
}

bool JsonDocument::SetValue(const Text& path, const Text& value, std::optional<bool> asJson) {
    Text p = path;
    bool held = ResolvePath(p);
    if (asJson.value_or(false)) {
        Text merged = value.empty() ? Text("{}") : value;
        Text kind = Steps::EvalText(*this, "Object.prototype.toString.call(" + p + ")");
        if (held && kind == Text("[object Object]"))
            return Steps::EvalBool(*this, p + " = get__extend(" + p + ", " + merged + ")");
        return Steps::EvalBool(*this, p + " = eval(" + value + ")");
    }
    // The script regex /\\/g matches one backslash: each is stored as the mark.
    return Steps::EvalBool(
        *this, p + " = '" + EscapedForSingleQuotes(value) + "'.replace(/\\\\/g, str_Code)");
}

bool JsonDocument::SetExpression(const Text& path, const Text& expression) {
    return Steps::EvalBool(*this, Steps::Resolved(*this, path) + " = eval(" + expression + ")");
}

bool JsonDocument::ResolvePath(Text& path) {
    if (Steps::MayBeFullExpression(*this, path) && Steps::EvalBool(*this, path + " != null"))
        return true;
    path = Steps::UnderDocument(*this, path);
    return Steps::EvalBool(*this, path + " != null");
}

bool JsonDocument::Exists(const Text& path) {
    Text p = path;
    return ResolvePath(p);
}

JsonValueType JsonDocument::GetType(const Text& path) {
    Text p = Steps::Resolved(*this, path);
    if (Steps::EvalBool(*this, p + " == null"))
        return JsonValueType::Absent;
    Text kind = Steps::EvalText(*this, "Object.prototype.toString.call(" + p + ")");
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
        return Steps::ReadText(*this, path, JsonTextCode);
    return Steps::ReadText(*this, path, PlainTextCode);
}

std::int32_t JsonDocument::GetMemberNames(std::vector<Text>& names, const Text& path) {
    names = SplitText(
        Steps::ReadText(*this, path, [](const Text& p) { return "get__name_All(" + p + ")"; }),
        "\r\n");
    return static_cast<std::int32_t>(names.size());
}

std::int32_t JsonDocument::GetCount(const Text& path) {
    return LowBits(
        Steps::ReadNumber(*this, path, [](const Text& p) { return "get__count(" + p + ")"; }));
}

JsonDocument JsonDocument::GetSubDocument(const Text& path) {
    JsonDocument temporary;
    temporary.Parse(Steps::ReadText(*this, path, JsonTextCode));
    return temporary.Copy();
}

bool JsonDocument::AddItem(const Text& value, const Text& path, std::optional<bool> isExpression,
                           std::optional<bool> atFront) {
    Text p = Steps::Resolved(*this, path);
    Text item = isExpression.value_or(false) ? value : Quoted(value);
    Text add = atFront.value_or(false) ? Text(".unshift(") : Text(".push(");
    return Steps::EvalBool(*this, "if (Object.prototype.toString.call(" + p +
                                      ") != '[object Array]') { " + p + " = new Array() } " + p +
                                      add + item + ")");
}

JsonDocument JsonDocument::GetItemDocument(std::int32_t index, const Text& path) {
    JsonDocument temporary;
    const Text item = "[" + Index(index) + "]";
    temporary.Parse(
        Steps::ReadText(*this, path, [&](const Text& p) { return JsonTextCode(p + item); }));
    return temporary.Copy();
}

Text JsonDocument::GetItemText(std::int32_t index, const Text& path, std::optional<bool> asJson) {
    const Text item = "[" + Index(index) + "]";
    if (asJson.value_or(false))
        return Steps::ReadText(*this, path, [&](const Text& p) { return JsonTextCode(p + item); });
    return Steps::ReadText(*this, path, [&](const Text& p) { return ItemTextCode(p + item); });
}

bool JsonDocument::SetItem(std::int32_t index, const Text& path, const Text& value,
                           std::optional<bool> isExpression) {
    Text p = Steps::Resolved(*this, path);
    Text item = isExpression.value_or(false) ? value : Quoted(value);
    return Steps::EvalBool(*this, p + "[" + Index(index) + "] = " + item);
}

bool JsonDocument::RemoveItem(std::int32_t index, const Text& path) {
    Text p = Steps::Resolved(*this, path);
    return Steps::EvalBool(*this, p + ".splice(" + Index(index) + ", 1)");
}

bool JsonDocument::DeleteMember(const Text& path) {
    return Steps::EvalBool(*this, "delete " + Steps::Resolved(*this, path));
}

bool JsonDocument::SetNumber(const Text& path, double number) {
    Text p = Steps::Resolved(*this, path);
    std::optional<Text> literal = statements::NumberLiteral(number);
    return literal && Steps::EvalBool(*this, p + " = " + *literal);
}

double JsonDocument::GetNumber(const Text& path) {
    return Steps::ReadNumber(*this, path, [](const Text& p) { return p; });
}

Text JsonDocument::GetJson(const Text& path) {
    return Steps::ReadText(*this, path, JsonTextCode);
}

ScriptEngine JsonDocument::GetEngine() const {
    return engine;
}

void JsonDocument::StartSpareEngine() const {
    engine.StartSpare();
}

std::int32_t JsonDocument::GetAllValues(std::vector<Text>& values, const Text& path,
                                        std::optional<bool> recursive) {
    Text p = Steps::Resolved(*this, path);
    engine.Eval("var str_all = new Array()");
    engine.Eval(
        ("get__nodeValue(" + p + ", " + (recursive.value_or(false) ? "true" : "false") + ")")
            .view());
    values = SplitText(Steps::EvalText(*this, "str_all.join('" + ValueSeparator() + "')"),
                       ValueSeparator());
    return static_cast<std::int32_t>(values.size());
}

bool testing::SetNativeJsonDecoding(bool on) {
    return nativeJsonDecoding.exchange(on);
}

}  // namespace qelvo
