/*
 * Exercises JsonDocument, which loads an answer text into a script engine and reads and writes its
 * values by path, mostly through tables of inputs and expected outputs that each loop checks under
 * SCOPED_TRACE. The document lives in the engine variable da, and a path is script run against it
 * after ResolvePath has turned it into a full expression, so the tests cover path forms, script in
 * paths, getters and side effects. Later tests rely on Parse starting a fresh engine, while Copy
 * shares one. The JsonSandbox fixture narrows the time budget so that hostile answers and paths
 * end quickly. The last test covers an engine that could not be created.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "json/JsonDocument.h"
#include "json/JsonDocumentTesting.h"
#include "platform/com/Com.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"
#include "tests/json/JsonTestSupport.h"

namespace qelvo {
namespace {

namespace script = platform::script;
using std::chrono::milliseconds;

// A known-good answer with one value of each kind: numbers, booleans, a numeric string, a fraction
// and a null. The sandbox tests parse it after every hostile case to show that the document
// recovers.
const char* const kAnswerNumberCode =
    R"({"code":2000,"message":"ok","data":{"dailyApplication":false,"dailyReport1":true,)"
    R"("weekReportPages":12,"loginDays":"3","totalActivePoint":35.5,"nothing":null}})";
// Uses the same member names as kAnswerNumberCode but holds code and dailyApplication as strings,
// so plain reads match while JSON reads keep the quotes.
const char* const kAnswerStringCode = R"({"code":"2000","message":"",)"
                                      R"("data":{"dailyApplication":"false"}})";

// One row gives an answer text, a path, the expected plain text and the expected JSON text; an
// empty json means the value is absent.
struct ReadCase {
    const char* answer;
    const char* path;
    const char* text;
    const char* json;
};

TEST(JsonRead, TheCheckRunReads) {
    // Null reads as empty plain text but as "null" in JSON. A missing member, a missing parent and
    // a member of null all read as empty in both forms. Arrays read plainly through the script's
    // own string conversion, so nested arrays flatten to "1,2,3", and objects read as "[object
    // Object]".
    const ReadCase cases[] = {
        {kAnswerNumberCode, "code", "2000", "2000"},
        {kAnswerStringCode, "code", "2000", "\"2000\""},
        {kAnswerNumberCode, "message", "ok", "\"ok\""},
        {kAnswerStringCode, "message", "", "\"\""},
        {kAnswerNumberCode, "data.dailyApplication", "false", "false"},
        {kAnswerStringCode, "data.dailyApplication", "false", "\"false\""},
        {kAnswerNumberCode, "data.dailyReport1", "true", "true"},
        {kAnswerNumberCode, "data.weekReportPages", "12", "12"},
        {kAnswerNumberCode, "data.loginDays", "3", "\"3\""},
        {kAnswerNumberCode, "data.totalActivePoint", "35.5", "35.5"},
        {kAnswerNumberCode, "data.nothing", "", "null"},
        {kAnswerNumberCode, "data.weekLogin", "", ""},
        {kAnswerNumberCode, "missing.weekLogin", "", ""},
        {kAnswerNumberCode, "data.nothing.deeper", "", ""},
        {"[1,[2,3]]", "", "1,2,3", "[1,[2,3]]"},
        {"{\"a\":{\"b\":1}}", "", "[object Object]", "{\"a\":{\"b\":1}}"},
        {"{\"a\":{\"b\":1}}", "a", "[object Object]", "{\"b\":1}"},
    };
    // Each row is checked three ways: plain GetText, GetText with asJson set, and GetJson, which
    // must agree with the asJson read.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " | " + c.path);
        JsonDocument doc = Parsed(c.answer);
        EXPECT_EQ(doc.GetText(Text(c.path)), Text(c.text));
        EXPECT_EQ(doc.GetText(Text(c.path), true), Text(c.json));
        EXPECT_EQ(doc.GetJson(Text(c.path)), Text(c.json));
    }
}

TEST(JsonRead, PathForms) {
    // The document has a member named da, which is also the name of the variable holding the
    // document, so a path starting with da is ambiguous.
    JsonDocument doc = Parsed(R"({"code":7,"da":{"code":8},"list":[{"name":"n0"}]})");
    const std::pair<const char*, const char*> cases[] = {
        {"code", "7"},
        {"da.code", "7"},
        {"[\"code\"]", "7"},
        {"['code']", "7"},
        {"da.da.code", "8"},  // a member named da needs the full path
        {"da.da", "[object Object]"},
        {"list[0].name", "n0"},
        {"da.list[0]['name']", "n0"},
        {"da", "[object Object]"},
    };
    // Dotted, bracketed and quoted forms address the same value; "da.code" reads the top-level
    // code (7), not da's own code (8).
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(doc.GetText(Text(path)), Text(expected));
    }
    // ResolvePath rewrites in place and reports whether the value is there.
    const std::pair<const char*, const char*> rewrites[] = {
        {"", "da"},
        {"[0]", "da[0]"},
        {"code", "da.code"},
        {"da.code", "da.code"},
        {"data.x", "da.data.x"},
        {"da.nope", "da.da.nope"},
    };
    // Empty becomes "da", a bracket path is appended to da directly and a dotted path gets "da."
    // in front. A path starting with da stays as it is when it finds a value ("da.code");
    // "da.nope" finds none and is then taken as a member path, which gives "da.da.nope".
    for (const auto& [path, expected] : rewrites) {
        SCOPED_TRACE(path);
        Text p(path);
        (void)doc.ResolvePath(p);
        EXPECT_EQ(p, Text(expected));
    }
    // A missing parent makes Exists false rather than raising an error.
    EXPECT_TRUE(doc.Exists("code"));
    EXPECT_FALSE(doc.Exists("nope"));
    EXPECT_FALSE(doc.Exists("nope.deeper"));
}

// Only "da" itself, or "da" followed by a member or an element, can be a full expression: a
// path that merely starts with those letters addresses the document, whatever globals the
// engine holds.
TEST(JsonRead, OnlyTheVariableAndItsMembersAreFullExpressions) {
    // Both data and dax start with the letters da, while da.code and da['code'] really are full
    // expressions.
    JsonDocument doc = Parsed(R"({"data":{"x":1},"dax":2,"code":3})");
    // Globals with the same names now exist, so a path evaluated bare would read 'global'; the
    // expected 1 and 2 show that the document is read instead.
    ASSERT_TRUE(doc.GetEngine().Eval("var data = {x: 'global'}, dax = 'global'"));
    const std::pair<const char*, const char*> cases[] = {
        {"data.x", "1"},           {"dax", "2"}, {"da.code", "3"}, {"da['code']", "3"},
        {"da", "[object Object]"},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(doc.GetText(Text(path)), Text(expected));
        Text p(path);
        // Every path here names an existing value, so ResolvePath must report true for each one.
        EXPECT_TRUE(doc.ResolvePath(p));
    }
}

// Answers whose values fight back: getters that throw, count their calls or never return,
// a toString that throws, GBK text, backslashes stored as marks.
const char* const kHostileAnswers[] = {
    R"(({code: 2000, data: {a: 1, b: "x\\y", c: null, d: [1, [2]], e: {f: true},
        get g() { throw new Error('no') }, get n() { return ++calls }, s: "测试"},
        o: {toString: function () { throw 1 }}, p: {toString: function () { return 'p!' }}}))",
    "[1, 2, [3]]",
    R"({"da": {"code": 1}, "code": 2})",
};

// Paths for the multi-reads: every kind, missing members and parents, full expressions, and
// paths that are script (that throw, do not compile, or change the document).
const std::vector<Text> kReadPaths = {
    "code",           "data.a",  "data.b",     "data.c",     "data.d",     "data.e",  "data.e.f",
    "data.g",         "data.n",  "data.n",     "data.s",     "o",          "p",       "missing",
    "missing.deeper", "",        "da",         "da.code",    "da.da.code", "[0]",     "[2]",
    "da[2][0]",       "data.a)", "data.a + 1", "data.z = 5", "data.z",     "da.nope", "dax",
    "'str'",
};

// GetTexts gives, path for path, what GetText gives: missing paths and parents, every kind,
// paths that are script (that throw, do not compile, or change the document), getters.
TEST(JsonRead, ManyReadsGiveWhatSingleReadsGive) {
    const std::vector<Text>& paths = kReadPaths;
    // Defines the counter that getter n increments; without it, reading data.n would throw a
    // ReferenceError and give empty text.
    auto calls = [](JsonDocument& doc) { (void)doc.GetEngine().Eval("var calls = 0"); };
    for (const char* answer : kHostileAnswers) {
        SCOPED_TRACE(answer);
        JsonDocument single = Parsed(answer);
        calls(single);
        (void)single.SetValue("back", "a\\b");
        std::vector<Text> expected;
        // Built in path order because assignments and the counting getter make later reads depend
        // on earlier ones.
        for (const Text& path : paths)
            expected.push_back(single.GetText(path));
        JsonDocument many = Parsed(answer);
        calls(many);
        (void)many.SetValue("back", "a\\b");
        // Each document has its own engine, so the counter and the assignment start fresh for the
        // multi-read.
        EXPECT_EQ(many.GetTexts(paths), expected);
        // An empty path list gives an empty result rather than failing.
        EXPECT_EQ(many.GetTexts({}), std::vector<Text>());
    }
    // Spot checks that the table above reads what it should (the counting getter runs twice a
    // read: in ResolvePath's test and in the read).
    JsonDocument doc = Parsed(kHostileAnswers[0]);
    calls(doc);
    // The escaped backslash in the script literal reads as a single one. Getter g and o's throwing
    // toString read as empty, and p's toString supplies "p!".
    EXPECT_EQ(doc.GetTexts({"data.n", "data.n", "data.b", "data.s", "data.g", "o", "p"}),
              (std::vector<Text>{"2", "4", "x\\y", "测试", "", "", "p!"}));
}

// Through a subclass every read still goes through its GetText and ResolvePath.
TEST(JsonRead, ManyReadsOfASubclassGoThroughItsTable) {
    // Maps "alias" to "code" before the base rewrite; any read that bypassed the virtual
    // ResolvePath would return empty for alias.
    class Renaming : public JsonDocument {
      public:
        bool ResolvePath(Text& path) override {
            if (path == Text("alias"))
                path = "code";
            return JsonDocument::ResolvePath(path);
        }
    } doc;
    // Parse is called on the subclass object itself, because the Parsed helper returns a plain
    // JsonDocument.
    ASSERT_TRUE(doc.Parse(R"({"code":2000})"));
    EXPECT_EQ(doc.GetText("alias"), Text("2000"));
    // The multi-read and the parse-with-reads below both give 2000 or 2001 for alias, so both
    // dispatch to the override.
    EXPECT_EQ(doc.GetTexts({"alias", "code", "nope"}), (std::vector<Text>{"2000", "2000", ""}));
    std::vector<Text> texts;
    EXPECT_TRUE(doc.ParseAndGetTexts(R"({"code":2001})", {"alias", "nope"}, texts));
    EXPECT_EQ(texts, (std::vector<Text>{"2001", ""}));
}

// ParseAndGetTexts gives what Parse and then GetTexts give, on the decoding road (the reads in
// the decoding's request) and the evaluating one alike: the same result, texts and document.
TEST(JsonRead, ParseWithReadsGivesWhatParseThenReadsGive) {
    // Besides the hostile answers, the list covers JSON that the native decoder takes, non-object
    // JSON, a truncated text, empty and blank texts, a member literally named "data.a", and a
    // string of non-ASCII bytes.
    std::vector<const char*> answers(std::begin(kHostileAnswers), std::end(kHostileAnswers));
    for (const char* json :
         {kAnswerNumberCode, kAnswerStringCode,
          R"({"code":2000,"data":{"a":"x\\y","b":[1,{"c":null}],"s":"\u4e2d"},"o":{}})",
          "[1,\"two\",[3,4]]", "null", "false", "\"2000\"", "{\"code\":", "", "  ",
          R"({"da":{"code":1},"code":2,"data.a":3})", "{\"code\":\"\xD6\xD0\"}"})
        answers.push_back(json);
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        JsonDocument separate;
        const bool held = separate.Parse(answer);
        // The reference result: Parse, then GetTexts on the same document, with the paths read
        // even when Parse failed.
        const std::vector<Text> expected = separate.GetTexts(kReadPaths);
        JsonDocument together;
        // Pre-filled so that a result appended to old contents instead of replacing them would
        // show.
        std::vector<Text> texts{Text("stale")};
        EXPECT_EQ(together.ParseAndGetTexts(answer, kReadPaths, texts), held);
        EXPECT_EQ(texts, expected);
        // The documents must also end up the same, including any changes that paths such as
        // "data.z = 5" made.
        EXPECT_EQ(together.ToJson(), separate.ToJson());
        EXPECT_EQ(together.ParseAndGetTexts(answer, {}, texts), held);
        // An empty path list clears the output even when the parse succeeds.
        EXPECT_TRUE(texts.empty());
    }
}

struct ParseCase {
    const char* text;
    // When false, the text is placed inside eval( ) on the right of var da, as the error record in
    // ErrorRecord shows; when true, it is assigned directly.
    bool assignDirectly;
    bool result;
    const char* json;  // ToJson afterwards
};

TEST(JsonParse, Forms) {
    // Inside eval( ), an object literal reaches eval as an object and is returned unchanged. A
    // string is evaluated a second time, so "[1,2]" becomes an array while "abc" is an unknown
    // name. A line comment swallows the closing parenthesis, which direct assignment avoids. A
    // null result counts as a failed parse even though ToJson then gives "null".
    const ParseCase cases[] = {
        {"", false, false, ""},  // eval() gives undefined
        {"", true, false, "null"},
        {"null", false, false, "null"},
        {"0", false, true, "0"},
        {"[]", false, true, "[]"},
        {"{}", true, true, "{}"},
        {"{a:1,'b':'x'}", false, true, R"({"a":1,"b":"x"})"},
        {"{\"a\":1} // trailing comment", false, false, "null"},
        {"{\"a\":1} // trailing comment", true, true, R"({"a":1})"},
        {"\"[1,2]\"", false, true, "[1,2]"},
        {"\"true\"", false, true, "true"},
        {R"("{\"a\":1}")", false, false, "null"},  // the braces are read as a block
        {"\"abc\"", false, false, "null"},
        {"{\"a\":", false, false, "null"},
        {"{\"a\":1}\r\n", false, true, R"({"a":1})"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.assignDirectly ? " (direct)" : ""));
        JsonDocument doc;
        // Each case gets a new document, so no engine state carries over between rows.
        EXPECT_EQ(doc.Parse(Text(c.text), c.assignDirectly), c.result);
        EXPECT_EQ(doc.ToJson(), Text(c.json));
    }
}

TEST(JsonParse, ErrorRecord) {
    JsonDocument doc;
    ScriptError error;
    EXPECT_FALSE(doc.Parse("{\"a\":1,", std::nullopt, &error));
    EXPECT_EQ(error.number, 1002);
    EXPECT_EQ(error.source, Text("JavaScript compilation error"));
    EXPECT_FALSE(error.description.empty());
    // The line is counted in the generated statement, which holds the whole single-line answer.
    EXPECT_EQ(error.line, 1);
    EXPECT_EQ(error.text, Text("var da = eval({\"a\":1,)"));

    EXPECT_FALSE(doc.Parse("\n(function () { throw new Error('bad answer') })()", true, &error));
    EXPECT_EQ(error.number, 5000);
    EXPECT_EQ(error.description, Text("bad answer"));
    EXPECT_EQ(error.line, 2);

    // A good parse clears the record.
    EXPECT_TRUE(doc.Parse("[1]", std::nullopt, &error));
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(error.description, Text());
    EXPECT_EQ(error.line, 0);
}

TEST(JsonParse, StartsAFreshEngine) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse("{\"a\":1}"));
    (void)doc.SetValue("b", "set");
    // Keeps a handle to the current engine so that its state can be inspected after the document
    // has moved on.
    script::ScriptEngine before = doc.GetEngine();
    // A failed parse in between must not stop the next one from working.
    EXPECT_FALSE(doc.Parse("{"));
    EXPECT_TRUE(doc.Parse("{\"c\":2}"));
    EXPECT_EQ(doc.ToJson(), Text(R"({"c":2})"));
    // b still reads "set" through the held handle, so Parse replaced the engine rather than
    // clearing the old one.
    EXPECT_EQ(before.EvalText("da.b"), "set");  // the old engine is another one
    // The fresh engine has the helper script loaded again: get__extend is a function and str_reg
    // an object.
    EXPECT_EQ(doc.GetEngine().EvalText("typeof get__extend + typeof str_reg"), "functionobject");
}

TEST(JsonDocument, CopiesShareTheEngine) {
    JsonDocument doc = Parsed("{\"a\":1}");
    // Copy gives a second document on the same engine, unlike GetSubDocument, which copies the
    // value out.
    JsonDocument copy = doc.Copy();
    (void)copy.SetValue("b", "x");
    // A write through the copy shows in the original, and a write through the original shows in
    // the copy.
    EXPECT_EQ(doc.GetText("b"), Text("x"));
    (void)doc.SetNumber("a", 5);
    EXPECT_EQ(copy.GetText("a"), Text("5"));
    EXPECT_EQ(doc.GetEngine().ReferenceCount(), 3);  // doc, copy and the one just handed out
}

// Counts the calls that go through the table.
class CountingDocument : public JsonDocument {
  public:
    // Counts the calls that reach the overrides, so a test can see which operations dispatch
    // virtually.
    int inits = 0;
    int resolves = 0;
    void Init() override {
        ++inits;
        // Calls the base Init so that the engine is still set up; only the count is added.
        JsonDocument::Init();
    }
    bool ResolvePath(Text& path) override {
        ++resolves;
        return JsonDocument::ResolvePath(path);
    }
};

struct TableCase {
    const char* name;
    void (*call)(JsonDocument&);
};

TEST(JsonDocument, OperationsCallEachOtherThroughTheTable) {
    CountingDocument doc;
    // Parse reaches Init through the table once; the count stays at 1 to the end, so Clear does
    // not call Init.
    EXPECT_TRUE(doc.Parse("{\"a\":[1]}"));
    EXPECT_EQ(doc.inits, 1);
    // Every operation that takes a path resolves it once, through the table.
    const TableCase cases[] = {
        {"Exists", [](JsonDocument& d) { (void)d.Exists("a"); }},
        {"GetType", [](JsonDocument& d) { (void)d.GetType("a"); }},
        {"GetText", [](JsonDocument& d) { (void)d.GetText("a"); }},
        {"GetMemberNames",
         [](JsonDocument& d) {
             std::vector<Text> names;
             (void)d.GetMemberNames(names, "a");
         }},
        {"GetCount", [](JsonDocument& d) { (void)d.GetCount("a"); }},
        {"GetSubDocument", [](JsonDocument& d) { (void)d.GetSubDocument("a"); }},
        {"GetItemDocument", [](JsonDocument& d) { (void)d.GetItemDocument(0, "a"); }},
        {"GetItemText", [](JsonDocument& d) { (void)d.GetItemText(0, "a"); }},
        {"GetNumber", [](JsonDocument& d) { (void)d.GetNumber("a"); }},
        {"GetJson", [](JsonDocument& d) { (void)d.GetJson("a"); }},
        {"GetAllValues",
         [](JsonDocument& d) {
             std::vector<Text> values;
             (void)d.GetAllValues(values, "a");
         }},
        {"SetValue", [](JsonDocument& d) { (void)d.SetValue("b", "x"); }},
        {"SetValue asJson", [](JsonDocument& d) { (void)d.SetValue("c", "{}", true); }},
        {"SetExpression", [](JsonDocument& d) { (void)d.SetExpression("n", "1"); }},
        {"AddItem", [](JsonDocument& d) { (void)d.AddItem("2", "a", true); }},
        {"SetItem", [](JsonDocument& d) { (void)d.SetItem(0, "a", "3", true); }},
        {"RemoveItem", [](JsonDocument& d) { (void)d.RemoveItem(1, "a"); }},
        {"DeleteMember", [](JsonDocument& d) { (void)d.DeleteMember("b"); }},
        {"SetNumber", [](JsonDocument& d) { (void)d.SetNumber("n", 2); }},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = doc.resolves;
        c.call(doc);
        // Exactly one resolve per call, so no operation resolves its path twice or resolves again
        // by calling another path-taking operation.
        EXPECT_EQ(doc.resolves, before + 1);
    }
    // Trace: a=[1]; b="x"; c={}; n=1; AddItem gives [1,2]; SetItem 0 gives [3,2]; RemoveItem 1
    // gives [3]; b is deleted; SetNumber sets n to 2.
    EXPECT_EQ(doc.ToJson(), Text(R"({"a":[3],"c":{},"n":2})"));
    const int before = doc.resolves;
    (void)doc.ToJson();  // no path, no ResolvePath
    (void)doc.Clear();
    EXPECT_EQ(doc.resolves, before);
    EXPECT_EQ(doc.inits, 1);
}

TEST(JsonDocument, ComInitialisationStaysBalanced) {
    const int before = platform::com::InitCount();
    {
        JsonDocument doc;
        // Constructing a document already raises the COM initialisation count.
        EXPECT_GT(platform::com::InitCount(), before);
        (void)doc.Parse("{\"a\":{\"b\":[1]}}");
        (void)doc.Parse("[");
        JsonDocument sub = doc.GetSubDocument("a");
        JsonDocument item = sub.GetItemDocument(0, "b");
        // The moved-from sub document must not release COM a second time when it is destroyed, or
        // the count would end below where it started.
        JsonDocument moved = std::move(sub);
        { JsonDocument copy = doc.Copy(); }
        EXPECT_GT(platform::com::InitCount(), before);
    }
    // Every document made in the block, including sub-documents, items, copies and the moved one,
    // has released its COM initialisation.
    EXPECT_EQ(platform::com::InitCount(), before);
}

TEST(JsonRead, Kinds) {
    // Date and function values are added as expressions because JSON text cannot hold them.
    JsonDocument doc = Parsed(R"({"s":"x","n":1,"b":false,"o":{},"a":[1,2,3],"z":null})");
    (void)doc.SetExpression("d", "new Date(0)");
    (void)doc.SetExpression("f", "(function () { return function () {} })()");
    // Null reads as Absent, like a missing member, but a member of a missing parent reads as
    // OtherValue. Dates and functions read as OtherValue too, and the empty path names the
    // document's root object.
    const std::pair<const char*, JsonValueType> cases[] = {
        {"s", JsonValueType::StringValue},  {"n", JsonValueType::NumberValue},
        {"b", JsonValueType::BooleanValue}, {"o", JsonValueType::ObjectValue},
        {"a", JsonValueType::ArrayValue},   {"z", JsonValueType::Absent},
        {"missing", JsonValueType::Absent}, {"missing.child", JsonValueType::OtherValue},
        {"d", JsonValueType::OtherValue},   {"f", JsonValueType::OtherValue},
        {"", JsonValueType::ObjectValue},
    };
    for (const auto& [path, type] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(doc.GetType(Text(path)), type);
    }
    EXPECT_EQ(doc.GetCount("a"), 3);
    EXPECT_EQ(doc.GetCount("o"), 0);
    EXPECT_EQ(doc.GetCount("missing"), 0);
    EXPECT_EQ(doc.GetNumber("n"), 1);
    // false converts to 0 and true to -1. A string is converted numerically, surrounding spaces
    // included, so " 12.5 " gives 12.5 while "x" gives 0.
    EXPECT_EQ(doc.GetNumber("b"), 0);
    EXPECT_EQ(doc.GetNumber("missing"), 0);
    EXPECT_TRUE(doc.SetValue("t", "true", true));
    EXPECT_EQ(doc.GetNumber("t"), -1);
    EXPECT_TRUE(doc.SetValue("ns", " 12.5 "));
    EXPECT_EQ(doc.GetNumber("ns"), 12.5);
    EXPECT_EQ(doc.GetNumber("s"), 0);
    // Elements: without asJson only strings have text.
    JsonDocument list = Parsed(R"(["x",5,null,{"k":1}])");
    // Without asJson only string elements give text. An index past the end or below zero gives
    // empty even with asJson.
    EXPECT_EQ(list.GetItemText(0), Text("x"));
    EXPECT_EQ(list.GetItemText(1), Text(""));
    EXPECT_EQ(list.GetItemText(1, "", true), Text("5"));
    EXPECT_EQ(list.GetItemText(2, "", true), Text("null"));
    EXPECT_EQ(list.GetItemText(3, "", true), Text(R"({"k":1})"));
    EXPECT_EQ(list.GetItemText(9, "", true), Text(""));
    EXPECT_EQ(list.GetItemText(-1, "", true), Text(""));
}

TEST(JsonRead, SubDocumentsAreIndependentCopies) {
    JsonDocument doc =
        Parsed(R"({"o":{"k":[1,2]},"list":[{"x":1},"[3]","{\"a\":1}"],"s":"[4,5]"})");
    JsonDocument sub = doc.GetSubDocument("o");
    // The sub-document starts with the same JSON as the member it came from.
    EXPECT_EQ(sub.ToJson(), doc.GetJson("o"));
    (void)sub.SetNumber("k", 9);
    // Writing to the sub-document leaves the parent unchanged, so the two do not share a value or
    // an engine.
    EXPECT_EQ(doc.GetJson("o"), Text(R"({"k":[1,2]})"));
    EXPECT_EQ(sub.ToJson(), Text(R"({"k":9})"));

    EXPECT_EQ(doc.GetItemDocument(0, "list").ToJson(), Text(R"({"x":1})"));
    // A string value is parsed by evaluation: an array literal inside survives, an object
    // does not, and a missing value leaves undefined.
    EXPECT_EQ(doc.GetItemDocument(1, "list").ToJson(), Text("[3]"));
    EXPECT_EQ(doc.GetItemDocument(2, "list").ToJson(), Text("null"));
    // The string "[4,5]" is evaluated into a two-element array.
    EXPECT_EQ(doc.GetSubDocument("s").GetCount(), 2);
    // A missing member gives a sub-document whose ToJson is empty, with no error.
    EXPECT_EQ(doc.GetSubDocument("missing").ToJson(), Text(""));
    EXPECT_EQ(doc.GetItemDocument(7, "list").ToJson(), Text(""));
}

TEST(JsonRead, MemberNamesAndValuesAreCutIntoPieces) {
    // The separator that GetAllValues cuts its joined text on, converted to GBK.
    const Text sep = GbkText(u8"[2020年7月20日20时0分0秒]");
    JsonDocument doc = Parsed(R"({"a":"x","b":"","c":"y","n":null,"o":{"d":"z","e":[1,true]},)"
                              R"("num":3,"f":false})");
    // Pre-filled so that a result appended to the old contents would show.
    std::vector<Text> values{Text("stale")};
    // Without recursion only the top-level leaves count: null n and object o are skipped, which
    // leaves a, b, c, num and f, five in all.
    EXPECT_EQ(doc.GetAllValues(values), 5);
    EXPECT_EQ(values, (std::vector<Text>{"x", "", "y", "3", "false"}));
    // With recursion, o's values z, 1 and true are inserted where o stands, which gives eight.
    EXPECT_EQ(doc.GetAllValues(values, "", true), 8);
    EXPECT_EQ(values, (std::vector<Text>{"x", "", "y", "z", "1", "true", "3", "false"}));
    // Under path "o" without recursion, only d counts, because e is an array.
    EXPECT_EQ(doc.GetAllValues(values, "o"), 1);
    EXPECT_EQ(values, std::vector<Text>{"z"});

    const std::pair<const char*, std::vector<Text>> valueCases[] = {
        {R"({"a":"x","b":""})", {"x"}},  // a trailing empty value is lost
        {R"({"a":"","b":"x"})", {"", "x"}}, {R"({"a":""})", {}}, {R"([])", {}},
        {R"(["p",["q"],"r"])", {"p", "r"}},
    };
    for (const auto& [json, expected] : valueCases) {
        SCOPED_TRACE(json);
        JsonDocument d = Parsed(Text(json));
        EXPECT_EQ(d.GetAllValues(values), static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(values, expected);
    }
    // A value holding the separator is cut there, but bytes of a double-byte character that
    // look like its start are not: 乕 is 81 5B, and 5B is "[".
    JsonDocument cut;
    (void)cut.SetValue("v", "p" + sep + "q");
    (void)cut.SetValue("w", GbkText(u8"乕") + Text(sep.view().substr(1)));
    // v is cut into "p" and "q", while w stays whole, which makes three pieces.
    EXPECT_EQ(cut.GetAllValues(values), 3);
    EXPECT_EQ(values, (std::vector<Text>{"p", "q", GbkText(u8"乕") + Text(sep.view().substr(1))}));

    std::vector<Text> names{Text("stale")};
    // Names come in insertion order, and the null member n is counted as well.
    EXPECT_EQ(doc.GetMemberNames(names), 7);
    EXPECT_EQ(names, (std::vector<Text>{"a", "b", "c", "n", "o", "num", "f"}));
    (void)doc.SetExpression("fn", "(function () { return function () {} })()");
    // A member holding a function adds no name, so the count stays at 7.
    EXPECT_EQ(doc.GetMemberNames(names), 7);  // no function
    EXPECT_EQ(doc.GetMemberNames(names, "o"), 2);
    EXPECT_EQ(names, (std::vector<Text>{"d", "e"}));
    // An array has no member names; the output is cleared and the count is 0.
    EXPECT_EQ(doc.GetMemberNames(names, "o.e"), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(doc.GetMemberNames(names, "missing"), 0);

    // Names are cut by the character rule of every splitter (text/GbkChar.h): 0x80 (read as the
    // euro sign in the engine) leads and takes the CR after it, as SplitText does.
    const std::pair<const char*, std::vector<Text>> nameCases[] = {
        {R"({"a\r\nb":1,"":2})", {"a", "b"}},  // "" as last name is lost too
        {"{\"a\x80\":1,\"b\":2}", {"a\x80\r\nb"}},
        {"{\"a\x81\x40\":1,\"b\":2}", {"a\x81\x40", "b"}},
    };
    for (const auto& [json, expected] : nameCases) {
        SCOPED_TRACE(json);
        JsonDocument d = Parsed(Text(json));
        EXPECT_EQ(d.GetMemberNames(names), static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(names, expected);
    }
}

TEST(JsonText, GbkSurvivesByteForByte) {
    // The answer, the paths and the expected values are all GBK bytes, so no conversion to UTF-8
    // takes place on either side.
    const Text answer = GbkText(u8R"({"名字":"张三","列表":["乗","表\\"]})");
    JsonDocument doc = Parsed(answer);
    EXPECT_EQ(doc.GetText(GbkText(u8"名字")), GbkText(u8"张三"));
    EXPECT_EQ(doc.GetText(GbkText(u8"列表[0]")), GbkText(u8"乗"));
    EXPECT_EQ(doc.GetItemText(1, GbkText(u8"列表")), GbkText(u8"表\\"));
    // ToJson returns exactly the input bytes, escaped backslash included.
    EXPECT_EQ(doc.ToJson(), answer);
    std::vector<Text> names;
    EXPECT_EQ(doc.GetMemberNames(names), 2);
    EXPECT_EQ(names, (std::vector<Text>{GbkText(u8"名字"), GbkText(u8"列表")}));
    // Characters GBK lacks come out as "?".
    JsonDocument other = Parsed("[\"\\u00e9\\ud83d\\ude00\"]");
    EXPECT_EQ(other.GetItemText(0), Text("\xA8\xA6?"));  // é is in GBK, the emoji is not
}

// code is a UTF-16 code unit passed to String.fromCharCode, and json is the escape expected inside
// the quotes.
struct EscapeCase {
    int code;
    const char* json;  // nullptr: written unchanged
};

TEST(JsonText, EscapesExactlyTheListedCharacters) {
    // Each escaped range is probed at its first and last code and at the codes just outside it,
    // which are written unchanged.
    const EscapeCase cases[] = {
        {0x00, "\\u0000"}, {0x07, "\\u0007"},   {0x08, "\\b"},       {0x09, "\\t"},
        {0x0A, "\\n"},     {0x0B, "\\u000b"},   {0x0C, "\\f"},       {0x0D, "\\r"},
        {0x1F, "\\u001f"}, {0x20, nullptr},     {0x22, "\\\""},      {0x27, nullptr},
        {0x2F, nullptr},   {0x5C, "\\\\"},      {0x7E, nullptr},     {0x7F, "\\u007f"},
        {0x9F, "\\u009f"}, {0xA0, nullptr},     {0xAC, nullptr},     {0xAD, "\\u00ad"},
        {0xAE, nullptr},   {0x5FF, nullptr},    {0x600, "\\u0600"},  {0x604, "\\u0604"},
        {0x605, nullptr},  {0x70E, nullptr},    {0x70F, "\\u070f"},  {0x710, nullptr},
        {0x17B3, nullptr}, {0x17B4, "\\u17b4"}, {0x17B5, "\\u17b5"}, {0x17B6, nullptr},
        {0x200B, nullptr}, {0x200C, "\\u200c"}, {0x200F, "\\u200f"}, {0x2010, nullptr},
        {0x2027, nullptr}, {0x2028, "\\u2028"}, {0x202F, "\\u202f"}, {0x2030, nullptr},
        {0x205F, nullptr}, {0x2060, "\\u2060"}, {0x206F, "\\u206f"}, {0x2070, nullptr},
        {0x2400, nullptr}, {0xFEFE, nullptr},   {0xFEFF, "\\ufeff"}, {0xFF00, nullptr},
        {0xFFEF, nullptr}, {0xFFF0, "\\ufff0"}, {0xFFFF, "\\uffff"}, {0x4E2D, nullptr},
    };
    JsonDocument doc;
    // The document is used only for its engine, which has the helper's JSON support loaded.
    script::ScriptEngine engine = doc.GetEngine();
    for (const EscapeCase& c : cases) {
        const std::string ch = "String.fromCharCode(" + std::to_string(c.code) + ")";
        SCOPED_TRACE(ch);
        // In the engine, before any conversion to GBK: the value and its member name.
        const std::string json = "JSON.stringify(" + ch + ")";
        // Escaping must apply to member names as well as to string values.
        const std::string member =
            "(function () { var o = {}; o[" + ch + "] = 1; return JSON.stringify(o) })()";
        if (c.json) {
            EXPECT_EQ(engine.EvalText(json), std::string("\"") + c.json + "\"");
            EXPECT_EQ(engine.EvalText(member), std::string("{\"") + c.json + "\":1}");
        } else {
            // The comparison runs inside the engine, so the outcome does not depend on how
            // EvalText converts characters to text.
            EXPECT_TRUE(engine.EvalBool(json + " === '\"' + " + ch + " + '\"'"));
            EXPECT_TRUE(engine.EvalBool(member + " === '{\"' + " + ch + " + '\":1}'"));
        }
    }
}

struct JsonTextCase {
    const char* expression;
    const char* json;
};

TEST(JsonText, TheSystemsJsonText) {
    // Undefined and function members are dropped from objects but become null in arrays. NaN and
    // the infinities become null, -0 becomes 0, and milliseconds are not written. An invalid date
    // becomes null, and wrapper objects are unwrapped. toJSON replaces the value, and inherited
    // members are skipped.
    const JsonTextCase cases[] = {
        {"{b: 1, a: [1, undefined, function () {}, null], f: function () {}, u: undefined}",
         R"({"b":1,"a":[1,null,null,null]})"},
        {"[NaN, -Infinity, 1.5, -0, 1e21, 2000, 0.1]", "[null,null,1.5,0,1e+21,2000,0.1]"},
        {"{d: new Date(Date.UTC(2020, 6, 20, 12, 0, 5, 250)), bad: new Date(NaN)}",
         R"({"d":"2020-07-20T12:00:05Z","bad":null})"},
        // Years take four digits, or a sign and six outside 0 to 9999.
        {"[5, 999, 0, 9999, 10000, -1, -2020].map(function (y) {"
         "    var d = new Date(Date.UTC(2000, 1, 29, 23, 59, 59)); d.setUTCFullYear(y); return d "
         "})",
         R"(["0005-03-01T23:59:59Z","0999-03-01T23:59:59Z","0000-02-29T23:59:59Z",)"
         R"("9999-03-01T23:59:59Z","+010000-02-29T23:59:59Z","-000001-03-01T23:59:59Z",)"
         R"("-002020-02-29T23:59:59Z"])"},
        {"[new Date(8.64e15), new Date(-8.64e15)]",
         R"(["+275760-09-13T00:00:00Z","-271821-04-20T00:00:00Z"])"},
        {"[new String('s'), new Number(2), new Boolean(false)]", R"(["s",2,false])"},
        {"{z: 1, a: 2, m: {y: [{}, []]}}", R"({"z":1,"a":2,"m":{"y":[{},[]]}})"},
        {"{toJSON: function () { return 'own' }}", "\"own\""},
        {"(function () { var o = Object.create({inherited: 1}); o.own = 2; return o })()",
         R"({"own":2})"},
        {"'say \"hi\"\\\\'", R"("say \"hi\"\\")"},
        // The engine enumerates index-like names first, in numeric order, then the rest in
        // insertion order.
        {R"({"b": 1, "10": 2, "2": 3})", R"({"2":3,"10":2,"b":1})"},
    };
    for (const JsonTextCase& c : cases) {
        SCOPED_TRACE(c.expression);
        JsonDocument doc;
        // The parentheses keep an object literal from being read as a block when it is assigned
        // directly.
        EXPECT_TRUE(doc.Parse(Text("(") + c.expression + ")", true));
        EXPECT_EQ(doc.ToJson(), Text(c.json));
    }
}

TEST(JsonText, JsonSupportOfTheHelperScript) {
    JsonDocument doc;
    script::ScriptEngine engine = doc.GetEngine();
    // The helper's JSON.parse keeps __proto__ as an ordinary member and applies a reviver.
    // toJSONString and parseJSON are added to objects and strings, and Date and String both gain
    // toJSON.
    const std::pair<const char*, const char*> cases[] = {
        {R"(JSON.stringify(JSON.parse('{"a":[1,-2.5e1,"x\\u0041\\n",true,false,null],"__proto__":{}}')))",
         R"({"a":[1,-25,"xA\n",true,false,null],"__proto__":{}})"},
        {R"(JSON.stringify(JSON.parse(' [ 1 , {} ] ')))", "[1,{}]"},
        {R"(JSON.parse('{"a":1,"b":2}', function (k, v) { return k == 'a' ? undefined : v }).toJSONString())",
         R"({"b":2})"},
        {R"('[1,2,3]'.parseJSON().length)", "3"},
        {R"(({a: 'x'}).toJSONString())", R"({"a":"x"})"},
        {R"(typeof Date.prototype.toJSON + typeof String.prototype.toJSON)", "functionfunction"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(engine.EvalText(code), expected);
    }
    // Each text is wrapped in single quotes in script, so JS escapes apply first. The raw tab ends
    // up inside a JSON string, and "\\\\x" becomes the invalid JSON escape \x.
    for (const char* bad : {"{a:1}", "[1,]", "01", "1.", "\"\t\"", "[1] 2", "", "nul", "\"\\\\x\"",
                            "{\"a\" 1}", "\"open"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(engine.Eval(std::string("JSON.parse(") + "'" + bad + "')"));
        // Every rejection reports a description that starts with "JSON.parse: ".
        EXPECT_EQ(engine.Error().description.rfind("JSON.parse: ", 0), 0u);
    }
}

// The helper's JSON support, whichever of its functions a fresh engine meets first, also
// through references taken before; a replacement made by a script stays.
// A document's engine loads the helper from the bytecode the build made of JsonHelperScript;
// an engine that compiles the text itself gives the same results.
TEST(JsonText, TheHelpersBytecodeIsItsText) {
    // The handle keeps the engine alive after the temporary document is destroyed, since engines
    // are reference counted.
    script::ScriptEngine compiled = JsonDocument().GetEngine();
    script::ScriptEngine fromText = script::ScriptEngine::Create("JavaScript", JsonHelperScript);
    const char* const probes[] = {
        "[typeof get__nodeValue, typeof get__count, typeof get__name_All, typeof get__extend,"
        " typeof JSON.parse, get__extend.length, get__nodeValue.name].join()",
        "JSON.stringify({a: [1, 'x\\u2028\\u00ad\"'], d: new Date(0), f: function () {}, n: NaN})",
        "JSON.stringify(JSON.parse('{\"__proto__\": 1, \"b\": [true, null]}'))",
        "get__name_All({a: 1, b: function () {}, c: 2})",
        "JSON.stringify(get__extend({a: [1], b: {c: 1}, n: 1}, {a: [2], b: {d: 2}, n: {x: 1}}))",
        "[1, 2].toJSONString() + '{\"q\":1}'.parseJSON().q",
        "str_all = []; get__nodeValue({a: 'x', b: {c: 1}}, true).join()",
        "[JSON.stringify(da), str_Code.charCodeAt(0), ('a' + str_Code + 'b').replace(str_reg, '/')]"
        ".join()",
    };
    for (const char* probe : probes) {
        SCOPED_TRACE(probe);
        const std::string expected = fromText.EvalText(probe);
        // Guards against both engines failing the same way, which would give equal empty texts.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(compiled.EvalText(probe), expected);
    }
}

TEST(JsonText, JsonSupportWorksWhicheverComesFirst) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(JSON.parse('[1,"a"]').length + JSON.stringify({b: [2]}))", R"(2{"b":[2]})"},
        {R"(JSON.stringify({b: 1}) + JSON.parse('{"c":3}').c)", R"({"b":1}3)"},
        {R"(var s = JSON.stringify, p = JSON.parse; s(p('[4]')) + s({d: 'e'}) + (s === JSON.stringify))",
         R"([4]{"d":"e"}true)"},
        {R"(JSON.stringify = function () { return 'mine'; }; JSON.stringify(1) + JSON.parse('5'))",
         "mine5"},
        {R"(({a: 'x'}).toJSONString() + '[6]'.parseJSON()[0])", R"({"a":"x"}6)"},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        JsonDocument doc;
        // A fresh document per case, so the first helper function each case touches differs. A
        // reference taken before the first call keeps its identity, and a replacement assigned by
        // script stays in place while JSON.parse keeps working.
        EXPECT_EQ(doc.GetEngine().EvalText(code), expected);
    }
}

// Both roads of Parse, the native decoder for JSON and evaluation for the rest, give the
// same document for the texts where both work.
TEST(JsonParse, DecodedAndEvaluatedDocumentsAgree) {
    // All these texts are valid JSON. They include a __proto__ member, -0, a number too large for
    // a double, index-like names that enumerate out of order, a lone surrogate escape and
    // non-ASCII bytes.
    const char* texts[] = {
        kAnswerNumberCode,
        kAnswerStringCode,
        R"({"__proto__":{"a":1},"b":"\\","c":[-0,1e400,"\u2400"],"a":{"x":null}})",
        R"({"b":1,"2":2,"1":3,"a":{"10":1,"9":2}})",
        "[\"\xD6\xD0\",\"\\ud800\",{\"\xCE\xC4\":true}]",
        "0",
        "[]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        JsonDocument decoded;
        ScriptError decodedError;
        const bool decodedResult = decoded.Parse(text, std::nullopt, &decodedError);
        // SetNativeJsonDecoding returns the previous setting, so only the one parse below takes
        // the evaluating road before the setting is restored.
        const bool native = testing::SetNativeJsonDecoding(false);
        JsonDocument evaluated;
        ScriptError evaluatedError;
        const bool evaluatedResult = evaluated.Parse(text, std::nullopt, &evaluatedError);
        testing::SetNativeJsonDecoding(native);
        EXPECT_EQ(decodedResult, evaluatedResult);
        EXPECT_EQ(decodedError.number, 0);
        EXPECT_EQ(evaluatedError.number, 0);
        EXPECT_EQ(decoded.ToJson(), evaluated.ToJson());
        std::vector<Text> decodedNames, evaluatedNames, decodedValues, evaluatedValues;
        EXPECT_EQ(decoded.GetMemberNames(decodedNames), evaluated.GetMemberNames(evaluatedNames));
        EXPECT_EQ(decodedNames, evaluatedNames);
        EXPECT_EQ(decoded.GetAllValues(decodedValues, "", true),
                  evaluated.GetAllValues(evaluatedValues, "", true));
        EXPECT_EQ(decodedValues, evaluatedValues);
        // Plain text of the root must match too, not just the JSON form.
        EXPECT_EQ(decoded.GetText(""), evaluated.GetText(""));
    }
}

class JsonSandbox : public ::testing::Test {
  protected:
    // Each sandbox test runs with a 300 ms budget. The previous budget is kept so that the
    // destructor can restore it for later tests.
    JsonSandbox() : saved_(script::testing::SetTimeBudget(milliseconds(300))) {}
    ~JsonSandbox() override { script::testing::SetTimeBudget(saved_); }
    milliseconds saved_;
};

struct HostileCase {
    std::string answer;
    bool direct;
    bool parsed;    // what Parse gives: true only where the answer ends with a value
    // Held as a double to compare with the script error constants.
    double number;  // ScriptError::number of the load
};

// Each hostile answer ends within one budget, in its own child; the next Parse gets a fresh
// engine and works.
TEST_F(JsonSandbox, HostileAnswersEndWithinTheBudgetAndTheDocumentGoesOn) {
    const double budget = script::kErrorBudget, thrown = script::kErrorRuntime,
                 syntax = script::kErrorSyntax;
    // Quoted answers are evaluated a second time, so "\"while(1){}\"" runs its loop. Unbounded
    // recursion ends as a thrown error, while huge allocations and loops use up the budget.
    const HostileCase cases[] = {
        {"\"while(1){}\"", false, false, budget},
        {"(function () { while (1) {} })()", true, false, budget},
        {"\"var a = []; while (1) a.push(new Array(1e5))\"", false, false, budget},
        {"(function () { throw new Error('no') })()", false, false, thrown},
        {"\"throw 'no'\"", false, false, thrown},
        {"(function f() { return 1 + f() })()", false, false, thrown},
        {"/^x*x*x*x*x*y/.test(Array(1000).join('x'))", true, false, budget},
        {"'x'.repeat(1e8).split('')", false, false, budget},
        {"Object.keys('x'.repeat(1e8))", true, false, budget},
        {"new Array(4e9).forEach(function () {})", true, false, budget},
        {"Array(2e9).join('x')", true, false, budget},
        // The compiler refuses nesting past its recursion limit: a RangeError, no crash.
        {std::string(100000, '['), false, false, thrown},
        {std::string(100000, '['), true, false, thrown},
        {"[1,", true, false, syntax},
    };
    JsonDocument doc;
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 80));
        ScriptError error;
        EXPECT_EQ(doc.Parse(Text(c.answer), c.direct, &error), c.parsed);
        EXPECT_EQ(error.number, c.number) << error.description.str();
        // After a failed load, reads give empty text rather than a value from the previous answer.
        EXPECT_EQ(doc.GetText("code"), Text());
        // The next parse gets a fresh engine and works, whatever the hostile case left behind.
        EXPECT_TRUE(doc.Parse(kAnswerNumberCode, std::nullopt, &error));
        EXPECT_EQ(error.number, 0);
        EXPECT_EQ(doc.GetText("code"), Text("2000"));
    }
    // A path is script too, and runs under the same budget.
    EXPECT_EQ(doc.GetText("code + (function () { while (1) {} })()"), Text());
    // After the budget kill, even a plain read gives empty text until the next Parse.
    EXPECT_EQ(doc.GetText("data.weekReportPages"), Text());
    EXPECT_TRUE(doc.Parse(kAnswerNumberCode));
    EXPECT_EQ(doc.GetText("data.weekReportPages"), Text("12"));
}

// A read past its budget in the middle of a multi-read: it and the reads after it give what
// single reads give (empty), the reads before it keep their values, and it costs one budget.
TEST_F(JsonSandbox, AMultiReadPastItsBudgetEndsLikeSingleReads) {
    const char* answer = "({code: 2000, data: {a: 1, get b() { while (1) {} }, c: 3}})";
    const std::vector<Text> paths = {"code", "data.a", "data.b", "data.c"};
    JsonDocument single = Parsed(answer);
    std::vector<Text> expected;
    for (const Text& path : paths)
        expected.push_back(single.GetText(path));
    // Once b's getter has used up the budget, the engine is finished, so the later read of c is
    // empty too.
    EXPECT_EQ(expected, (std::vector<Text>{"2000", "1", "", ""}));
    JsonDocument many = Parsed(answer);
    const std::uint64_t kills = script::testing::BudgetKills();
    EXPECT_EQ(many.GetTexts(paths), expected);
    // The whole multi-read costs a single budget kill, not one per remaining path.
    EXPECT_EQ(script::testing::BudgetKills(), kills + 1);
    EXPECT_TRUE(many.Parse(kAnswerNumberCode));
    EXPECT_EQ(many.GetTexts({"code"}), std::vector<Text>{"2000"});
}

// A read past its budget among the decoding's reads costs one budget, leaves the reads before
// it their values and every later one empty, as separate reads would; the next parse works.
TEST_F(JsonSandbox, AReadPastItsBudgetWithTheParseEndsLikeSingleReads) {
    // The third path is the same as the first, yet it reads empty because it comes after the kill.
    const std::vector<Text> paths = {"code", "code + (function () { while (1) {} })()", "code"};
    JsonDocument doc;
    std::vector<Text> texts;
    const std::uint64_t kills = script::testing::BudgetKills();
    EXPECT_TRUE(doc.ParseAndGetTexts(kAnswerNumberCode, paths, texts));
    EXPECT_EQ(texts, (std::vector<Text>{"2000", "", ""}));
    EXPECT_EQ(script::testing::BudgetKills(), kills + 1);
    EXPECT_TRUE(doc.ParseAndGetTexts(kAnswerNumberCode, {"data.weekReportPages"}, texts));
    EXPECT_EQ(texts, std::vector<Text>{"12"});
}

// Answers past the compiler's limits are JSON, and decode: a well-formed answer is never
// rejected for its size.
TEST(JsonParse, LargeJsonAnswersDecode) {
    // The default budget would not cover decoding answers this large; the old budget is restored
    // at the end of the test.
    const milliseconds saved = script::testing::SetTimeBudget(milliseconds(30000));
    std::string array = "[";
    for (int i = 0; i < 1000000; ++i)
        array += (i ? "," : "") + std::to_string(i % 7);
    array += "]";
    std::string object = "{";
    for (int i = 0; i < 300000; ++i)
        object += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    object += ",\"code\":2000}";
    JsonDocument doc;
    ScriptError error;
    EXPECT_TRUE(doc.Parse(Text(array), std::nullopt, &error));
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(doc.GetCount(""), 1000000);
    // Element i holds i % 7, and 999998 % 7 is 6.
    EXPECT_EQ(doc.GetItemText(999998, "", true), Text("6"));
    EXPECT_TRUE(doc.Parse(Text(object), std::nullopt, &error));
    EXPECT_EQ(error.number, 0);
    EXPECT_EQ(doc.GetText("code"), Text("2000"));
    EXPECT_EQ(doc.GetText("m299999"), Text("299999"));
    script::testing::SetTimeBudget(saved);
}

// Twelve members whose getters never return: the first read costs one budget and finishes
// the engine, every later read fails at once; the next Parse works again.
TEST_F(JsonSandbox, GettersThatNeverReturnCostOneBudgetPerParse) {
    std::string answer = "({code: 2000, data: {";
    for (const char* name : {"dailyApplication", "dailyReport1", "dailyReport2", "dailyReport3",
                             "weekLogin", "weekReport30", "weekTask30", "weekTaskAll", "loginDays",
                             "weekReportPages", "dayTaskCount", "totalActivePoint"})
        answer += std::string("get ") + name + "() { while (1) {} }, ";
    answer += "x: 0}})";
    JsonDocument doc;
    const std::uint64_t kills = script::testing::BudgetKills();
    // Parse succeeds because defining the getters does not run them; only reads do.
    EXPECT_TRUE(doc.Parse(Text(answer)));
    EXPECT_EQ(doc.GetText("code"), Text("2000"));
    for (const char* path :
         {"data.dailyApplication", "data.dailyReport1", "data.dailyReport2", "data.dailyReport3",
          "data.weekLogin", "data.weekReport30", "data.weekTask30", "data.weekTaskAll",
          "data.loginDays", "data.weekReportPages", "data.dayTaskCount", "data.totalActivePoint"})
        EXPECT_EQ(doc.GetText(path), Text()) << path;
    // Only the first getter read is killed; the eleven after it fail without using up a budget.
    EXPECT_EQ(script::testing::BudgetKills(), kills + 1);
    EXPECT_TRUE(doc.Parse(kAnswerNumberCode));
    EXPECT_EQ(doc.GetText("data.weekReportPages"), Text("12"));
}

TEST(JsonNoEngine, EveryOperationGivesItsEmptyResult) {
    const int comBefore = platform::com::InitCount();
    // Every engine creation now fails, so the document below starts out with no engine.
    script::testing::SetCreationFails(true);
    {
        JsonDocument doc;
        EXPECT_TRUE(doc.GetEngine().empty());
        EXPECT_FALSE(doc.Parse(kAnswerNumberCode));
        ScriptError error;
        // A preset number shows whether Parse touches the record when there is no engine.
        error.number = 77;
        EXPECT_FALSE(doc.Parse("{}", std::nullopt, &error));
        EXPECT_EQ(error.number, 77);  // untouched
        EXPECT_EQ(doc.GetText("code"), Text());
        EXPECT_EQ(doc.GetText("", true), Text());
        EXPECT_EQ(doc.GetTexts({"code", ""}), (std::vector<Text>{"", ""}));
        std::vector<Text> texts;
        EXPECT_FALSE(doc.ParseAndGetTexts(kAnswerNumberCode, {"code", ""}, texts));
        // Even on failure, the output holds one empty text per path.
        EXPECT_EQ(texts, (std::vector<Text>{"", ""}));
        EXPECT_EQ(doc.ToJson(), Text());
        EXPECT_FALSE(doc.Exists(""));
        // With no engine, GetType gives OtherValue, not Absent.
        EXPECT_EQ(doc.GetType("code"), JsonValueType::OtherValue);
        EXPECT_EQ(doc.GetCount(""), 0);
        EXPECT_EQ(doc.GetNumber("code"), 0);
        EXPECT_EQ(doc.GetJson("code"), Text());
        EXPECT_EQ(doc.GetItemText(0, "", true), Text());
        // Pre-filled so that the failure path can be seen to clear the output.
        std::vector<Text> out{Text("stale")};
        EXPECT_EQ(doc.GetMemberNames(out), 0);
        EXPECT_TRUE(out.empty());
        out = {Text("stale")};
        EXPECT_EQ(doc.GetAllValues(out, "", true), 0);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(doc.GetSubDocument("data").GetEngine().empty());
        EXPECT_TRUE(doc.GetItemDocument(0).GetEngine().empty());
        EXPECT_FALSE(doc.Clear());
        EXPECT_FALSE(doc.SetValue("a", "1"));
        EXPECT_FALSE(doc.SetValue("a", "{b:1}", true));
        EXPECT_FALSE(doc.SetExpression("a", "1"));
        EXPECT_FALSE(doc.AddItem("1", "a", true));
        EXPECT_FALSE(doc.SetItem(0, "a", "1", true));
        EXPECT_FALSE(doc.RemoveItem(0, "a"));
        EXPECT_FALSE(doc.DeleteMember("a"));
        EXPECT_FALSE(doc.SetNumber("a", 1));
        JsonDocument copy = doc.Copy();
        EXPECT_TRUE(copy.GetEngine().empty());

        // Parse makes no new attempt; only Init does.
        script::testing::SetCreationFails(false);
        EXPECT_FALSE(doc.Parse(kAnswerNumberCode));
        doc.Init();
        EXPECT_TRUE(doc.Parse(kAnswerNumberCode));
        EXPECT_EQ(doc.GetText("code"), Text("2000"));
    }
    script::testing::SetCreationFails(false);
    // COM initialisation stays balanced even when the engine could not be created.
    EXPECT_EQ(platform::com::InitCount(), comBefore);
}

}  // namespace
}  // namespace qelvo
