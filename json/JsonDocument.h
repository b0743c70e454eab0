#pragma once
// A JSON value held in a script engine of its own (the global "da"), read and changed through
// paths such as "data.list[0].name" (GBK Text, "" the whole document). Nothing throws: a
// failure gives the empty value of the result type. The rules of paths, backslashes and JSON
// text are JsonDocument.cpp's; one thread per document and its copies.

#include <cstdint>
#include <optional>
#include <vector>

#include "json/JsonTypes.h"
#include "platform/script/ScriptEngine.h"
#include "text/Text.h"

namespace qelvo {

/// The operations are virtual and call each other through the table in this order (Parse
/// calls Init; every path operation calls ResolvePath first), so a subclass sees them all.
class JsonDocument {
  public:
    /// variableName "da", then Init. Without an engine (it could not be made) every operation
    /// gives its empty result.
    JsonDocument();
    /// Destroy: drops the engine reference and this document's component initialisation.
    virtual ~JsonDocument();
    JsonDocument(JsonDocument&& other) noexcept;
    JsonDocument& operator=(JsonDocument&& other) noexcept;
    JsonDocument(const JsonDocument&) = delete;  // sharing an engine is explicit: Copy
    JsonDocument& operator=(const JsonDocument&) = delete;

    /// A new document on the same engine: both see and change the same data.
    [[nodiscard]] virtual JsonDocument Copy() const;
    /// Starts a new engine with the helper script and an empty object as the document.
    virtual void Init();
    /// Loads `json` on a fresh engine: "var da = eval(json)", or with assignDirectly
    /// "var da = json". A JSON text whose top-level value is not a string is decoded natively
    /// instead, to the same value. True when the document then holds neither null nor undefined.
    /// `error`, when given, receives the engine's error object of the load (all empty after a
    /// load without error); it is left alone when the document has no engine.
    virtual bool Parse(const Text& json, std::optional<bool> assignDirectly = std::nullopt,
                       ScriptError* error = nullptr);
    /// The document becomes {}. The result is the statement's truth value (false).
    virtual bool Clear();
    /// The whole document as JSON text; "" when it holds undefined.
    [[nodiscard]] virtual Text ToJson();
    /// asJson false: stores `value` as a string (backslashes as marks). asJson true: `value`
    /// is script (normally JSON; "" means {}) merged into an object already at the path
    /// (arrays appended to, objects merged member by member, other members overwritten,
    /// functions kept); anywhere else the path is set to eval(value). Result: the
    /// statement's truth value, not a success flag.
    virtual bool SetValue(const Text& path, const Text& value,
                          std::optional<bool> asJson = std::nullopt);
    /// Sets the path to eval(expression).
    virtual bool SetExpression(const Text& path, const Text& expression);
    /// Rewrites `path` into a full expression, in place; true when it holds a value.
    virtual bool ResolvePath(Text& path);
    [[nodiscard]] virtual bool Exists(const Text& path = Text());
    /// Absent for a missing last member, OtherValue for a missing parent or a date.
    [[nodiscard]] virtual JsonValueType GetType(const Text& path = Text());
    /// A string as its characters, a number in the engine's form (integers as plain digits),
    /// "true"/"false", "[object Object]", an array's elements joined with ","; "" for null,
    /// undefined or a missing parent. With asJson: the JSON text ("null" for null).
    [[nodiscard]] virtual Text GetText(const Text& path = Text(),
                                       std::optional<bool> asJson = std::nullopt);
    /// For each path exactly what GetText(path) gives, in one request to the engine (a
    /// subclass's document calls GetText for each). Not part of the operation table.
    [[nodiscard]] std::vector<Text> GetTexts(const std::vector<Text>& paths);
    /// Parse(json), then GetTexts(paths) into `texts`; the result is Parse's. When the text is
    /// decoded natively the reads go in the same request to the engine as the decoding (a
    /// subclass's document calls Parse and GetTexts). Not part of the operation table.
    bool ParseAndGetTexts(const Text& json, const std::vector<Text>& paths,
                          std::vector<Text>& texts);
    /// The names of an object's members (not of functions), in order; none for anything
    /// else. `names` is replaced; the result is its size. See "Pieces" below.
    virtual std::int32_t GetMemberNames(std::vector<Text>& names, const Text& path = Text());
    /// An array's length; 0 for anything else.
    [[nodiscard]] virtual std::int32_t GetCount(const Text& path = Text());
    /// An independent document made from the value's JSON text (Parse in the default form, so
    /// a string value is run as script). Failed state (holds undefined) when it is missing.
    [[nodiscard]] virtual JsonDocument GetSubDocument(const Text& path = Text());
    /// Pushes `value` (quoted as '...' unless isExpression, nothing escaped) onto the array at
    /// the path, or unshifts it with atFront; anything else there is replaced by [] first.
    virtual bool AddItem(const Text& value, const Text& path = Text(),
                         std::optional<bool> isExpression = std::nullopt,
                         std::optional<bool> atFront = std::nullopt);
    /// GetSubDocument of element `index` of the array at the path.
    [[nodiscard]] virtual JsonDocument GetItemDocument(std::int32_t index,
                                                       const Text& path = Text());
    /// Element `index` as text (string elements only; others give "") or JSON text.
    [[nodiscard]] virtual Text GetItemText(std::int32_t index, const Text& path = Text(),
                                           std::optional<bool> asJson = std::nullopt);
    /// Sets element `index` to `value` (quoted as '...' unless isExpression, nothing escaped).
    virtual bool SetItem(std::int32_t index, const Text& path, const Text& value,
                         std::optional<bool> isExpression = std::nullopt);
    /// Removes element `index`; later elements move up.
    virtual bool RemoveItem(std::int32_t index, const Text& path = Text());
    /// "delete P": true also for a missing member of an existing object.
    virtual bool DeleteMember(const Text& path = Text());
    /// Sets the number written as "%.13g"; false without evaluating for inf and NaN.
    virtual bool SetNumber(const Text& path, double number);
    /// The value read as a number: itself, a numeric string, -1 for true; else 0.
    [[nodiscard]] virtual double GetNumber(const Text& path = Text());
    /// The JSON text of the value at the path; "" when it is missing.
    [[nodiscard]] virtual Text GetJson(const Text& path = Text());
    /// Another reference to the engine (empty when there is none).
    [[nodiscard]] virtual platform::script::ScriptEngine GetEngine() const;
    /// Starts a spare engine in the background, so that the next Parse does not wait for one,
    /// and keeps one ready for every later Parse in the process. Not part of the operation table.
    void StartSpareEngine() const;
    /// The string, number and boolean members under the path in enumeration order (nested
    /// objects and arrays depth first with recursive, skipped without it); null members are
    /// skipped. No backslash marks are turned back. `values` is replaced; see "Pieces".
    virtual std::int32_t GetAllValues(std::vector<Text>& values, const Text& path = Text(),
                                      std::optional<bool> recursive = std::nullopt);

    // Pieces: GetMemberNames and GetAllValues join inside the engine (with CR LF, and with
    // "[2020年7月20日20时0分0秒]") and cut the text here: every separator ends a piece (empty
    // pieces survive), a non-empty rest is the last piece, so an empty last value is lost and
    // a value holding the separator is cut in two. Double-byte characters are never split.

  private:
    struct Shared {};
    JsonDocument(Text variableName, platform::script::ScriptEngine engine, Shared);
    struct Steps;  // the operations' shared steps (JsonDocumentSteps.h)
    Text variableName;
    platform::script::ScriptEngine engine;
    bool holdsCom = false;  // this document's one component initialisation on its thread
};

}  // namespace qelvo
