/*
 * Tests ScriptEngine, a JavaScript engine that each engine runs in a child process, whose id the
 * tests read and whose end Gone checks. Copies of an engine share one child, which ends with the
 * last reference. Creation, its testing seams and start-up code come first, then how results read
 * as truth, text and number, GBK text on the way in and out, the bare global object, and the error
 * object. The time and memory budgets follow, then native JSON assignment compared with
 * evaluation, lookups chosen by a test, and the wire protocol's framing and encoders. Tests that
 * need other budgets hold a Budgets object for their own scope.
 */
#include "platform/script/ScriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/Codepage.h"
#include "platform/script/Protocol.h"
#include "platform/script/ScriptEngineTesting.h"
#include "tests/platform/script/ScriptTestSupport.h"

namespace qelvo::platform::script {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Only the exact name "JavaScript" makes an engine; lower case, other languages, the empty name
// and a trailing space all give an empty one. Each seam is set back right after its check, so
// later tests get normal engines.
TEST(ScriptEngineCreate, OnlyJavaScriptWithItsProgramAndNoSeam) {
    EXPECT_FALSE(ScriptEngine::Create("JavaScript").empty());
    for (const char* language : {"javascript", "JScript", "VBScript", "", "JavaScript "}) {
        SCOPED_TRACE(language);
        EXPECT_TRUE(ScriptEngine::Create(language).empty());
    }
    testing::SetCreationFails(true);
    EXPECT_TRUE(ScriptEngine::Create("JavaScript").empty());
    testing::SetCreationFails(false);
    testing::SetChildProgram("/nonexistent/qelvo-script");
    EXPECT_TRUE(ScriptEngine::Create("JavaScript").empty());
    testing::SetChildProgram("");
}

// A default-constructed engine has no child: every call returns its type's empty value, and the
// error number stays 0.
TEST(ScriptEngineCreate, EmptyReferenceGivesEmptyValues) {
    ScriptEngine engine;
    EXPECT_TRUE(engine.empty());
    EXPECT_EQ(engine.ReferenceCount(), 0);
    EXPECT_FALSE(engine.AddCode("var a = 1"));
    EXPECT_FALSE(engine.Eval("1"));
    EXPECT_FALSE(engine.EvalBool("true"));
    EXPECT_EQ(engine.EvalText("'x'"), "");
    EXPECT_EQ(engine.EvalNumber("5"), 0);
    EXPECT_EQ(engine.AssignJson("da", "[1]"), std::nullopt);
    EXPECT_EQ(engine.Error().number, 0);
}

// A program that cannot start (here one that exits at once) fails every call of its engine
// with an error, and the next engine is fine again.
TEST(ScriptEngineCreate, AChildThatCannotStartFailsItsCalls) {
    // Create still returns a non-empty engine here; the failure shows up on the first call, as a
    // runtime error whose source is the sandbox rather than the script.
    testing::SetChildProgram(QuitsAtOnce());
    ScriptEngine engine = NewEngine();
    EXPECT_FALSE(engine.Eval("1"));
    EXPECT_EQ(engine.Error().number, kErrorRuntime);
    EXPECT_EQ(engine.Error().source, "JavaScript sandbox");
    EXPECT_EQ(engine.EvalText("'x'"), "");
    testing::SetChildProgram("");
    EXPECT_EQ(NewEngine().EvalText("'x'"), "x");
}

// A dump the engine cannot load leaves the engine without a child: every call fails.
TEST(ScriptEngineCreate, ABytecodeDumpThatDoesNotLoadFailsTheEngine) {
    // The spare is turned off for these engines and turned back on before the closing check.
    testing::SetKeepSpare(false);
    // A single 0xBF byte and plain text, neither of which loads as a dump.
    for (std::string_view dump : {std::string_view("\xbf", 1), std::string_view("not a dump")}) {
        ScriptEngine engine = ScriptEngine::Create("JavaScript", "var a = 1", dump);
        EXPECT_FALSE(engine.Eval("a"));
        EXPECT_EQ(engine.Error().number, kErrorRuntime);
        EXPECT_EQ(engine.Error().description, "the script engine could not be started");
    }
    testing::SetKeepSpare(true);
    EXPECT_EQ(NewEngine().EvalText("'x'"), "x");
}

// The counter starts at 40 and is raised once through each copy, so reading 42 shows both copies
// drive the same global scope.
TEST(ScriptEngineReferences, CopiesDriveOneChildThatEndsWithTheLast) {
    ScriptEngine first = NewEngine();
    ScriptEngine second = first;
    EXPECT_EQ(first.ReferenceCount(), 2);
    EXPECT_TRUE(first.AddCode("function next() { return ++counter } var counter = 40"));
    EXPECT_TRUE(second.Eval("next()"));
    EXPECT_EQ(first.EvalText("next()"), "42");
    const long pid = testing::ProcessId(first);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(testing::ProcessId(second), pid);
    // Release empties only this handle; the other keeps the child and its state, and the count
    // drops to 1.
    first.Release();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.ReferenceCount(), 1);
    EXPECT_EQ(second.EvalText("counter"), "42");
    // A new engine gets a child of its own, where the first engine's globals do not exist.
    EXPECT_TRUE(NewEngine().EvalText("typeof counter") == "undefined");
    second.Release();
    // Once the last handle is released, the child process must be gone.
    EXPECT_TRUE(Gone(pid));
}

TEST(ScriptEngineCreate, StartUpCodeRunsBeforeTheFirstCall) {
    ScriptEngine engine =
        ScriptEngine::Create("JavaScript", "var ready = 'yes'; function twice(x) { return 2 * x }");
    engine.StartSpare();
    EXPECT_EQ(engine.EvalText("ready + twice(21)"), "yes42");
    // A second engine with the same code takes the spare started for it.
    ScriptEngine other =
        ScriptEngine::Create("JavaScript", "var ready = 'yes'; function twice(x) { return 2 * x }");
    // The change to `ready` made in the second engine must not show in the first, so the two must
    // run in different children.
    EXPECT_EQ(other.EvalText("ready = 'no'; twice(2)"), "4");
    EXPECT_EQ(engine.EvalText("ready"), "yes");
}

// String.fromCharCode(9216) gives U+2400, which is used again at 645 as a character outside ASCII.
TEST(ScriptEngineEval, StatementsAndExpressionsShareTheGlobalScope) {
    ScriptEngine engine = NewEngine();
    EXPECT_TRUE(engine.Eval("var da = {}, str_Code = String.fromCharCode(9216)"));
    EXPECT_TRUE(engine.Eval("da.code = 2000"));
    EXPECT_EQ(engine.EvalText("if (da.code) { da.ok = true } delete da.code; da.ok"), "true");
    EXPECT_EQ(engine.EvalNumber("str_Code.charCodeAt(0)"), 9216);
    // Declarations are lasting globals, as in a program's own code.
    EXPECT_EQ(engine.EvalText("delete da"), "false");
}

// The code to run and what EvalBool, EvalText and EvalNumber should each read from its result.
struct ReadCase {
    const char* code;
    bool truth;
    const char* text;
    double number;
};

// Some readings differ from JavaScript's own: true reads as the number -1, and strings read as
// numbers by the StringAsNumber rules, so "12abc" and "Infinity" give 0. undefined, null and a
// statement read as "". Objects read through toString, so [7] is 7 but [1, 2] is 0, and a toString
// that throws, or a Symbol, reads as empty.
TEST(ScriptEngineEval, ResultsReadByTheVariantRules) {
    const ReadCase cases[] = {
        {"true", true, "true", -1},
        {"false", false, "false", 0},
        {"2000", true, "2000", 2000},
        {"0", false, "0", 0},
        {"-2.5", true, "-2.5", -2.5},
        {"1e21", true, "1e+21", 1e21},
        {"'2000'", true, "2000", 2000},
        {"' 12 '", true, " 12 ", 12},
        {"'-1.5e2'", true, "-1.5e2", -150},
        {"'+.5'", true, "+.5", 0.5},
        {"'0'", false, "0", 0},
        {"'12abc'", false, "12abc", 0},
        {"'1,000'", false, "1,000", 0},
        {"'Infinity'", false, "Infinity", 0},
        {"'.'", false, ".", 0},
        {"'1e'", false, "1e", 0},
        {"'abc'", false, "abc", 0},
        {"''", false, "", 0},
        {"'TRUE'", true, "TRUE", 0},
        {"' false '", false, " false ", 0},
        {"undefined", false, "", 0},
        {"null", false, "", 0},
        {"var x = 5", false, "", 0},
        {"[7]", true, "7", 7},
        {"[1, 2]", false, "1,2", 0},
        {"({})", false, "[object Object]", 0},
        {"({toString: function () { return '-1' }})", true, "-1", -1},
        {"({toString: function () { throw 1 }})", false, "", 0},
        {"Symbol('s')", false, "", 0},
    };
    // One engine serves every case, so globals made by earlier cases, such as x, are still there
    // for later ones.
    ScriptEngine engine = NewEngine();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(engine.EvalBool(c.code), c.truth);
        EXPECT_EQ(engine.EvalText(c.code), c.text);
        EXPECT_EQ(engine.EvalNumber(c.code), c.number);
        // Eval does not convert its result, so it succeeds even where reading the result failed
        // above.
        EXPECT_TRUE(engine.Eval(c.code));
    }
}

TEST(ScriptEngineText, CrossesAsGbk) {
    ScriptEngine engine = NewEngine();
    // The two GBK bytes must arrive as one character, code 0x4E2D and length 1, and U+4E2D U+6587
    // must come back as four GBK bytes.
    const std::string zhong = "\xD6\xD0";  // 中 in GBK
    EXPECT_EQ(engine.EvalText("'" + zhong + "' + 'x'"), zhong + "x");
    EXPECT_EQ(engine.EvalNumber("'" + zhong + "'.charCodeAt(0)"), 0x4E2D);
    EXPECT_EQ(engine.EvalNumber("'" + zhong + "'.length"), 1);
    EXPECT_EQ(engine.EvalText("String.fromCharCode(0x4E2D, 0x6587)"), "\xD6\xD0\xCE\xC4");
    // Characters GBK lacks: the backslash mark, an emoji (a surrogate pair) and lone halves.
    EXPECT_EQ(engine.EvalText("'a' + String.fromCharCode(9216) + 'b'"), "a?b");
    // A surrogate pair gives one "?", and each lone half gives one "?" of its own.
    EXPECT_EQ(engine.EvalText("'\\ud83d\\ude00'"), "?");
    EXPECT_EQ(engine.EvalText("'\\ud83d'"), "?");
    EXPECT_EQ(engine.EvalText("'x\\udc00y'"), "x?y");
    // A byte that is no GBK character decodes as U+FFFD, one character.
    EXPECT_EQ(engine.EvalNumber("'\xFF'.length"), 1);
    // Error messages cross too.
    EXPECT_FALSE(engine.Eval("throw '" + zhong + "'"));
    // A thrown string's message is converted back to GBK like any other text.
    EXPECT_EQ(engine.Error().description, zhong);
}

// Whether text is plain ASCII is decided eight bytes at a time: a GBK character anywhere, in a
// full word or in the tail, at either edge, must still be converted on the way in and out.
// Text goes to the engine converted in stretches, ASCII copied straight: whatever the mix of
// ASCII, double-byte characters and bytes that are none, the engine gets what converting the
// whole text at once gives.
TEST(ScriptEngineText, ConvertedInStretchesAsIfWhole) {
    // The pieces are ASCII bytes, single bytes above 0x7F, one whole GBK character, and runs of 70
    // and 63 ASCII bytes. Neither run length is a multiple of eight, so each run moves where the
    // following bytes fall against eight-byte words.
    const std::string alphabet[] = {"a",
                                    "0",
                                    "@",
                                    "\x80",
                                    "\x81",
                                    "\xA1",
                                    "\xB0",
                                    "\xFE",
                                    "\xFF",
                                    "\xD6\xD0",
                                    std::string(70, 'x'),
                                    std::string(63, 'y')};
    ScriptEngine engine = NewEngine();
    // A fixed seed makes the same 300 texts on every run.
    std::uint32_t seed = 12345;
    for (int n = 0; n < 300; ++n) {
        std::string text;
        for (int k = 0; k < 1 + n % 9; ++k) {
            // A linear congruential step; the next line uses bits from 16 up, which vary more than
            // the low bits.
            seed = seed * 1103515245 + 12345;
            text += alphabet[(seed >> 16) % std::size(alphabet)];
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        // The reference is the whole text converted to UTF-16 and back in one go, and the engine's
        // stretch-by-stretch conversion must give the same bytes.
        const std::string whole = codepage::Utf16ToGbk(codepage::GbkToUtf16(text));
        EXPECT_EQ(engine.EvalText("'" + text + "'"), whole);
    }
}

TEST(ScriptEngineText, AGbkCharacterAnywhereIsConverted) {
    ScriptEngine engine = NewEngine();
    const std::string zhong = "\xD6\xD0";  // 中 in GBK
    // The lengths sit around 8, 16 and 24, so the character lands at the start, middle and end of
    // a full word and in a short tail.
    for (std::size_t length : {1, 7, 8, 9, 15, 16, 17, 24}) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            text.replace(at, 1, zhong);
            SCOPED_TRACE("length " + std::to_string(length) + ", at " + std::to_string(at));
            // Every other character is one 'a' and the GBK pair is one character, so the pair's
            // index in JavaScript equals `at`.
            EXPECT_EQ(engine.EvalNumber("'" + text + "'.charCodeAt(" + std::to_string(at) + ")"),
                      0x4E2D);
            EXPECT_EQ(engine.EvalText("'" + text + "'"), text);
        }
    }
}

TEST(ScriptEngineSandbox, OffersNoHostObjects) {
    ScriptEngine engine = NewEngine();
    // Beyond the host objects, JSON, Promise, Proxy, globalThis and WebAssembly must also be
    // missing.
    for (const char* name : {"print", "console", "Duktape", "CBOR", "TextEncoder", "TextDecoder",
                             "performance", "Buffer", "require", "process", "setTimeout", "JSON",
                             "Promise", "globalThis", "Proxy", "WebAssembly"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(engine.EvalText(std::string("typeof ") + name), "undefined");
    }
    EXPECT_EQ(engine.EvalText("typeof Date.prototype.toJSON"), "undefined");

    // Everything the global object holds is a language built-in.
    const std::set<std::string> allowed = {"Object",
                                           "Function",
                                           "Array",
                                           "String",
                                           "Boolean",
                                           "Number",
                                           "Date",
                                           "RegExp",
                                           "Error",
                                           "EvalError",
                                           "RangeError",
                                           "ReferenceError",
                                           "SyntaxError",
                                           "TypeError",
                                           "URIError",
                                           "Math",
                                           "Reflect",
                                           "Symbol",
                                           "ArrayBuffer",
                                           "DataView",
                                           "Int8Array",
                                           "Uint8Array",
                                           "Uint8ClampedArray",
                                           "Int16Array",
                                           "Uint16Array",
                                           "Int32Array",
                                           "Uint32Array",
                                           "Float32Array",
                                           "Float64Array",
                                           "NaN",
                                           "Infinity",
                                           "undefined",
                                           "eval",
                                           "parseInt",
                                           "parseFloat",
                                           "isNaN",
                                           "isFinite",
                                           "decodeURI",
                                           "decodeURIComponent",
                                           "encodeURI",
                                           "encodeURIComponent",
                                           "escape",
                                           "unescape"};
    std::istringstream names(
        engine.EvalText("Object.getOwnPropertyNames(Function('return this')()).join(' ')"));
    std::string name;
    int count = 0;
    while (names >> name) {
        ++count;
        EXPECT_TRUE(allowed.count(name)) << "unexpected global " << name;
    }
    // The allowed set has 43 names, and requiring more than 40 keeps an empty or failed listing
    // from passing the loop above.
    EXPECT_GT(count, 40);
}

// The expected error fields: number, source, description, line, and the text of that line. The
// line is 0, with empty text, when the thrown value carries no position.
struct ErrorCase {
    const char* code;
    double number;
    const char* source;
    const char* description;
    double line;
    const char* text;
};

TEST(ScriptEngineError, FailedCallsGiveEmptyValuesAndFillTheErrorObject) {
    const ErrorCase cases[] = {
        {"var q = (", kErrorSyntax, "JavaScript compilation error",
         "parse error (line 1, end of input)", 1, "var q = ("},
        {"1;\r\n\r\nnull.foo", kErrorRuntime, "JavaScript runtime error",
         "cannot read property 'foo' of null", 3, "null.foo"},
        {"throw 'boom'", kErrorRuntime, "JavaScript runtime error", "boom", 0, ""},
        {"throw 7", kErrorRuntime, "JavaScript runtime error", "7", 0, ""},
        {"function f() {\n  throw new RangeError('inner') }\nf()", kErrorRuntime,
         "JavaScript runtime error", "inner", 2, "  throw new RangeError('inner') }"},
        {"var da = eval('{\"a\":1}')", kErrorSyntax, "JavaScript compilation error",
         "unterminated statement (line 1)", 1, "var da = eval('{\"a\":1}')"},
        {"nothing", kErrorRuntime, "JavaScript runtime error", "identifier 'nothing' undefined", 1,
         "nothing"},
    };
    ScriptEngine engine = NewEngine();
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.code);
        // AddCode fills the error object; the four evaluation calls that follow must each return
        // their empty value on the same code.
        EXPECT_FALSE(engine.AddCode(c.code));
        ErrorInfo error = engine.Error();
        EXPECT_EQ(error.number, c.number);
        EXPECT_EQ(error.source, c.source);
        EXPECT_EQ(error.description, c.description);
        EXPECT_EQ(error.helpFile, "");
        EXPECT_EQ(error.helpContext, 0);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, 0);
        EXPECT_EQ(error.text, c.text);
        // The thrown value is never taken for a result.
        EXPECT_FALSE(engine.EvalBool(c.code));
        EXPECT_EQ(engine.EvalText(c.code), "");
        EXPECT_EQ(engine.EvalNumber(c.code), 0);
        EXPECT_FALSE(engine.Eval(c.code));
        // The engine goes on, and a good call clears the error object.
        EXPECT_EQ(engine.EvalText("'ok'"), "ok");
        EXPECT_EQ(engine.Error().number, 0);
        EXPECT_EQ(engine.Error().description, "");
    }
}

struct HostileCase {
    const char* what;
    std::string code;
};

// Script that native code, the compiler or the allocator would run for ever: each ends with
// its child killed at the time budget. The engine is then finished: later calls fail at once
// with the same error, without another budget, and a new engine works.
TEST(ScriptEngineBudget, HostileScriptsEndAtTheBudgetAndFinishTheirEngine) {
    // A short 300 ms time budget, so each case is killed quickly.
    Budgets budgets(milliseconds(300), kMemoryBudget);
    const HostileCase cases[] = {
        {"endless loop", "while (1) {}"},
        {"endless tail calls", "(function f() { return f() })()"},
        {"polynomial backtracking", "/^x*x*x*x*x*y/.test(Array(1000).join('x'))"},
        {"exponential backtracking", "/(x+x+)+y/.test(Array(3000).join('x'))"},
        {"a native walk over a huge length", "new Array(4e9).forEach(function () {})"},
        {"a native join of a huge length", "Array(2e9).join('x').length"},
        {"a string split into characters", "'x'.repeat(1e8).split('').length"},
        {"the keys of a long string", "Object.keys('x'.repeat(1e8)).length"},
        {"looping while being read", "({toString: function () { while (1) {} }})"},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptEngine engine = NewEngine();
        // A copy of the engine checks that the kill finishes every handle to the same child.
        ScriptEngine copy = engine;
        // The kill counter before the call; exactly one kill must follow it.
        const std::uint64_t kills = testing::BudgetKills();
        EXPECT_EQ(engine.EvalText(c.code), "");
        EXPECT_EQ(testing::BudgetKills(), kills + 1);
        EXPECT_EQ(engine.Error().number, kErrorBudget);
        EXPECT_EQ(engine.Error().source, "JavaScript sandbox");
        EXPECT_EQ(engine.Error().description, "the script ran past its time budget");
        // Process id 0: the killed engine keeps no child.
        EXPECT_EQ(testing::ProcessId(engine), 0);
        // Twelve more reads on the copy fail with the budget error, and the counter check after
        // them shows no further kill.
        for (int read = 0; read < 12; ++read) {
            EXPECT_FALSE(copy.EvalBool("true"));
            EXPECT_EQ(copy.Error().number, kErrorBudget);
        }
        EXPECT_EQ(testing::BudgetKills(), kills + 1);
        EXPECT_EQ(NewEngine().EvalText("6 * 7"), "42");
    }
}

// Past the memory budget allocations fail inside the engine: the script gets an error and
// the engine goes on.
TEST(ScriptEngineBudget, MemoryPastTheBudgetIsRefusedAndTheEngineGoesOn) {
    // The time budget is 60 s, far past what these scripts need, so the 32 MiB memory budget is
    // what stops them.
    Budgets budgets(milliseconds(60000), std::size_t{32} << 20);
    const char* bombs[] = {
        "var a = [], s = 'y'; while (1) { s += s; a.push(s + 'z') }",
        "var b = []; while (1) b.push(new ArrayBuffer(1e6))",
        "'x'.repeat(1e8)",
    };
    ScriptEngine engine = NewEngine();
    for (const char* code : bombs) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(engine.AddCode(code));
        EXPECT_EQ(engine.Error().number, kErrorBudget);
        EXPECT_EQ(engine.Error().description, "the script grew past its memory budget");
        // Drops the data the bombs left in the globals a and b, so each bomb starts from little
        // held memory.
        EXPECT_TRUE(engine.Eval("a = b = null"));
        EXPECT_EQ(engine.EvalNumber("1 + 1"), 2);
    }
}

// Nesting deep enough to overflow a recursive compiler is refused, not a crash.
TEST(ScriptEngineBudget, DeepNestingIsRefusedCleanly) {
    ScriptEngine engine = NewEngine();
    // 100000 unclosed brackets, 100000 nested parentheses, and the same depth built at run time
    // and handed to eval.
    for (const std::string& code :
         {std::string(100000, '['), std::string(100000, '(') + "1" + std::string(100000, ')'),
          std::string("eval(Array(100001).join('['))")}) {
        SCOPED_TRACE(code.substr(0, 40));
        EXPECT_FALSE(engine.Eval(code));
        // The failure must be an ordinary error from the engine, not a budget kill, and the engine
        // must answer afterwards.
        EXPECT_NE(engine.Error().number, kErrorBudget);
        EXPECT_NE(engine.Error().number, 0);
        EXPECT_EQ(engine.EvalText("'alive'"), "alive");
    }
}

TEST(ScriptEngineBudget, TheBudgetIsPerCall) {
    Budgets budgets(milliseconds(600), kMemoryBudget);
    ScriptEngine engine = NewEngine();
    // Ten calls of 50 ms each: together far past the budget, each well inside it.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Each call busy-waits 50 ms, and every one must succeed.
        EXPECT_TRUE(engine.Eval("var until = Date.now() + 50; while (Date.now() < until) {}"));
    }
}

TEST(ScriptEngineBudget, OneEngineLoopingDoesNotDisturbAnother) {
    Budgets budgets(milliseconds(400), kMemoryBudget);
    std::promise<void> aboutToLoop;
    std::atomic<bool> loopEnded{false};
    double loopError = -1;
    // This engine runs on its own thread while the main thread keeps using another engine.
    std::thread looping([&] {
        ScriptEngine engine = ScriptEngine::Create("JavaScript");
        (void)testing::ProcessId(engine);
        aboutToLoop.set_value();
        engine.Eval("while (1) {}");
        loopError = engine.Error().number;
        loopEnded = true;
    });
    ScriptEngine quick = NewEngine();
    // Waits until the looping thread has its engine and is about to loop.
    aboutToLoop.get_future().wait();
    int whileLooping = 0;
    int afterwards = 0;
    auto start = Clock::now();
    // Keeps going until the loop has ended and at least one call has finished after that, stopping
    // after 30 s at the latest.
    while (!loopEnded || afterwards == 0) {
        if (Clock::now() - start > std::chrono::seconds(30)) {
            ADD_FAILURE() << "the loop was never ended";
            break;
        }
        // loopEnded is read before the call, so a call is counted as made during the loop only if
        // the loop was still running when the call began.
        bool ended = loopEnded;
        EXPECT_EQ(quick.EvalNumber("var n = 0; for (var k = 0; k < 100; k++) n += k; n"), 4950);
        EXPECT_EQ(quick.Error().number, 0);
        ++(ended ? afterwards : whileLooping);
    }
    looping.join();
    EXPECT_EQ(loopError, kErrorBudget);
    // At least one quick call must have run while the other engine was still looping.
    EXPECT_GT(whileLooping, 0);
}

// For a JSON text whose top-level value is not a string, the native decoder gives what
// evaluating the text gives: prototypes, key order, duplicates, -0, big numbers, lone
// surrogates and GBK's "?" included. The dump below shows all of it.
const char* const kDump = R"JS(function dump(v) {
    if (v === null) return 'null';
    var t = typeof v;
    if (t == 'number') return v === 0 && 1 / v < 0 ? '-0' : String(v);
    if (t == 'string') {
        var s = 's';
        for (var i = 0; i < v.length; i++) s += ' ' + v.charCodeAt(i).toString(16);
        return s;
    }
    if (t != 'object') return t + ':' + String(v);
    var array = Object.prototype.toString.call(v) == '[object Array]';
    var plain = Object.getPrototypeOf(v) === (array ? Array.prototype : Object.prototype);
    var names = Object.getOwnPropertyNames(v), parts = [], order = [], k;
    for (k = 0; k < names.length; k++) {
        var d = Object.getOwnPropertyDescriptor(v, names[k]);
        parts.push(names[k] + (d.enumerable ? '' : '!') + (d.writable ? '' : '~') +
                   (d.configurable ? '' : '#') + '=' + ('value' in d ? dump(d.value) : 'get'));
    }
    for (k in v) order.push(k);
    return (array ? 'A' : 'O') + (plain ? '' : '^') + '{' + parts.join(',') + '|' +
           order.join(',') + '}';
})JS";

// Each text is decoded into one engine and evaluated in another, and the two are compared through
// dump. Evaluation passes the text to eval as an expression; eval given a non-string returns it as
// it is. A text whose top-level value is a string would instead be run as code, which is why those
// are left out.
TEST(ScriptEngineJson, TheNativeDecoderGivesWhatEvaluationGives) {
    const std::string texts[] = {
        R"({"code":2000,"message":"ok","data":{"a":[1,2.5,true,false,null,"x"]}})",
        R"({"__proto__":{"a":1},"b":2})",
        R"({"a":1,"b":2,"a":3})",
        R"({"b":1,"2":2,"1":3,"4294967295":4,"4294967294":5,"01":6,"-1":7,"1.5":8})",
        "-0",
        "[-0,0,-0.0,0e5]",
        "1e400",
        "[-1e400,1e-400,5e-324,1.7976931348623157e308]",
        "123456789012345678901234567890",
        "[0.1,0.2,0.30000000000000004,1E2,1e+2,1e-2]",
        R"(["\ud800","\udc00x","\ud83d\ude00","\u0000","\/\b\f\n\r\t\"\\"])",
        R"(["\u2028\u2029","\u4e2d\u6587","\u20ac\u2400"])",
        "[\"\xD6\xD0\xCE\xC4\",{\"\xD6\xD0\":\"\xCE\xC4\"}]",
        "true",
        "false",
        "null",
        "[]",
        "{}",
        " \t\r\n[1] \n",
        "[[[[[[[[[[1]]]]]]]]]]",
        R"({"length":2,"0":"a","constructor":1,"toString":2,"hasOwnProperty":3})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ScriptEngine decoded = NewEngine();
        ScriptEngine evaluated = NewEngine();
        ASSERT_TRUE(decoded.AddCode(kDump));
        ASSERT_TRUE(evaluated.AddCode(kDump));
        // AssignJson gives whether the variable now holds a non-null value, compared at 1057 with
        // the evaluated side, so "null" must give false.
        const std::optional<bool> held = decoded.AssignJson("da", text);
        EXPECT_EQ(decoded.Error().number, 0);
        EXPECT_TRUE(evaluated.AddCode("var da = eval(" + text + ")"));
        // Decoded, and holding a value exactly when the evaluated one does.
        EXPECT_EQ(held, evaluated.EvalBool("da != null"));
        const std::string dump = evaluated.EvalText("dump(da)");
        // A non-empty dump keeps two failures that are equally empty from passing.
        EXPECT_FALSE(dump.empty());
        EXPECT_EQ(decoded.EvalText("dump(da)"), dump);
        // GBK at the way out, "?" for what it lacks, alike.
        EXPECT_EQ(decoded.EvalText("String(da) + Object.keys(Object(da)).join()"),
                  evaluated.EvalText("String(da) + Object.keys(Object(da)).join()"));
        // A global variable like the evaluated one.
        EXPECT_EQ(decoded.EvalText("delete da"), evaluated.EvalText("delete da"));
    }
}

// Everything else is left to evaluation, which decides what it means: the decoder leaves
// the variable alone.
TEST(ScriptEngineJson, OtherTextsAreLeftToEvaluation) {
    // AssignJson must give nullopt for each text, leave `da` unchanged and set no error, which
    // leaves the text to evaluation. The texts include top-level strings, JavaScript that is not
    // JSON, trailing text, a raw tab inside a string, leading zeros, bad escapes and trailing
    // commas.
    const std::string texts[] = {
        "\"[1]\"",
        " \"while (1) {}\"",
        "{a:1}",
        "['x']",
        "[1,]",
        "[01]",
        "NaN",
        "[1] // c",
        "",
        "   ",
        "[1",
        "[1]]",
        "(1)",
        "[\"\t\"]",
        "{\"a\":1} + 1",
        "[1e]",
        "[.5]",
        "[+1]",
        "[\"\\x41\"]",
        "[\"\\u12\"]",
        "[undefined]",
        "[1,,2]",
        "{\"a\":1,}",
    };
    ScriptEngine engine = NewEngine();
    // A known value, so any write by the decoder would show.
    ASSERT_TRUE(engine.Eval("var da = 'before'"));
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(engine.AssignJson("da", text), std::nullopt);
        EXPECT_EQ(engine.Error().number, 0);
        EXPECT_EQ(engine.EvalText("da"), "before");
    }
}

// The decoder has none of the compiler's limits: texts a literal could not hold decode. (How
// fast is the benchmark's question; a loaded test machine gets a longer budget here.)
TEST(ScriptEngineJson, LargeTextsDecode) {
    // 30 s, so a slow test machine does not hit the budget while decoding.
    Budgets budgets(milliseconds(30000), kMemoryBudget);
    // A million single-digit elements; element 999999 holds 999999 % 10 = 9.
    std::string array = "[";
    for (int i = 0; i < 1000000; ++i)
        array += (i ? "," : "") + std::to_string(i % 10);
    array += "]";
    std::string object = "{";
    // 300000 keys, k0 through k299999.
    for (int i = 0; i < 300000; ++i)
        object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    object += "}";
    ScriptEngine engine = NewEngine();
    EXPECT_EQ(engine.AssignJson("da", array), true);
    EXPECT_EQ(engine.EvalText("da.length + ',' + da[999999]"), "1000000,9");
    EXPECT_EQ(engine.AssignJson("da", object), true);
    EXPECT_EQ(engine.EvalText("da.k299999 + ',' + da.k0"), "299999,0");
}

// A Lookup holds four pieces in the order test, then, prelude, read.
struct LookupCase {
    const char* name;
    Lookup lookup;
    const char* text;  // LookupText
    const char* ran;   // the global trace afterwards: which pieces ran, in order
    double error;      // Error().number afterwards
};

// Each piece runs on its own, as separate calls would: a piece that does not compile or throws
// fails alone, a test holds only when it gives true, and the prelude runs only on the second road.
TEST(ScriptEngineLookup, OnePieceChosenByTheTestAndReadAsACallWouldBe) {
    // The `then` piece is read only when the test gives exactly true; a truthy 1, an empty test or
    // one that does not compile takes the other road, where the prelude runs and then the read.
    // Failures of the test or the prelude leave the error number at 0, and only a failing read
    // sets it.
    const LookupCase cases[] = {
        {"the test holds",
         {"ran += 't', true", "ran += 'h', 'then'", "ran += 'p'", "ran += 'r', 'read'"},
         "then",
         "th",
         0},
        {"the test fails",
         {"ran += 't', false", "ran += 'h', 'then'", "ran += 'p'", "ran += 'r', 'read'"},
         "read",
         "tpr",
         0},
        {"a truthy test that is not true",
         {"ran += 't', 1", "'then'", "", "ran += 'r', 'read'"},
         "read",
         "tr",
         0},
        {"no test", {"", "'then'", "ran += 'p'", "ran += 'r', 'read'"}, "read", "pr", 0},
        {"a test that does not compile",
         {"(", "'then'", "ran += 'p'", "ran += 'r', 'read'"},
         "read",
         "pr",
         0},
        {"a prelude that throws",
         {"", "", "ran += 'p'; throw 1", "ran += 'r', 'read'"},
         "read",
         "pr",
         0},
        {"a read that throws",
         {"ran += 't', true", "ran += 'h'; null.x", "", "'read'"},
         "",
         "th",
         kErrorRuntime},
        {"a read that does not compile", {"", "", "", "da."}, "", "", kErrorSyntax},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptEngine engine = NewEngine();
        ASSERT_TRUE(engine.AddCode("var ran = ''"));
        EXPECT_EQ(engine.LookupText(c.lookup), c.text);
        EXPECT_EQ(engine.Error().number, c.error);
        EXPECT_EQ(engine.EvalText("ran"), c.ran);
    }
    ScriptEngine engine = NewEngine();
    // A text read as a number gives 12.5, and a `then` piece that gives true reads as -1.
    EXPECT_EQ(engine.LookupNumber({"", "", "", "'12.5'"}), 12.5);
    EXPECT_EQ(engine.LookupNumber({"true", "true", "", ""}), -1);
    EXPECT_EQ(engine.LookupTexts({}), std::vector<std::string>());
    // An empty engine still answers each lookup, with one empty string for it.
    EXPECT_EQ(ScriptEngine().LookupTexts({{"", "", "", "1"}}), std::vector<std::string>{""});
}

// The lookups of one request give what LookupText in turn gives, a lookup past its budget
// included: it and every later one fail, the ones before it keep their values, and each
// lookup has the whole budget (three that take most of one budget each all answer).
TEST(ScriptEngineLookup, ManyInOneRequestGiveWhatOneAtATimeGives) {
    Budgets budgets(milliseconds(300), kMemoryBudget);
    // Busy-waits the given time, then gives 'slow'.
    auto busy = [](int ms) {
        return "var until = Date.now() + " + std::to_string(ms) +
               "; while (Date.now() < until) {} 'slow'";
    };
    const std::vector<Lookup> slow = {
        {"", "", "", busy(200)}, {"", "", "", busy(200)}, {"", "", "", busy(200)}};
    // The three lookups take about 600 ms together against a 300 ms budget, yet each must answer,
    // which works only if each lookup gets the whole budget.
    EXPECT_EQ(NewEngine().LookupTexts(slow), std::vector<std::string>(3, "slow"));

    // The third lookup never ends, so it and the 'd' after it fail while 'a' and 'b' keep their
    // values.
    const std::vector<Lookup> hostile = {{"", "", "", "'a'"},
                                         {"true", "'b'", "", ""},
                                         {"", "", "", "for (;;) {}"},
                                         {"", "", "", "'d'"}};
    ScriptEngine many = NewEngine();
    ScriptEngine single = NewEngine();
    std::vector<std::string> one;
    // The reference runs the lookups one at a time on a separate engine.
    for (const Lookup& l : hostile)
        one.push_back(single.LookupText(l));
    EXPECT_EQ(many.LookupTexts(hostile), one);
    EXPECT_EQ(one, (std::vector<std::string>{"a", "b", "", ""}));
    EXPECT_EQ(many.Error().number, kErrorBudget);
    // After the budget kill this engine is finished, and every later call gives "".
    EXPECT_EQ(many.EvalText("'after'"), "");  // that engine is finished
}

// The pieces fed to the Splitter in turn, the state each call to Next must give afterwards, and
// the bodies of the whole messages in order.
struct PiecesCase {
    const char* name;
    std::vector<std::string> pieces;                // fed in turn
    std::vector<protocol::Splitter::State> states;  // Next after the last piece, in turn
    std::vector<std::string> bodies;                // of the whole ones, in turn
};

TEST(ScriptProtocol, TheStreamIsCutIntoWholeMessagesOnly) {
    using State = protocol::Splitter::State;
    // An encoded message is a 4-byte prefix followed by its body, which is why each expected body
    // is substr(4).
    const std::string abc = protocol::EncodeRun(protocol::Want::kText, "abc");
    const std::string de = protocol::EncodeRun(protocol::Want::kText, "de");
    const std::string tooLong = {'\x01', '\x00', '\x00', '\x40'};  // kLongestBody + 1
    const PiecesCase cases[] = {
        {"in one piece", {abc}, {State::kWhole, State::kMore}, {abc.substr(4)}},
        {"split in its prefix and body",
         {abc.substr(0, 2), abc.substr(2, 3), abc.substr(5)},
         {State::kWhole, State::kMore},
         {abc.substr(4)}},
        {"its body still missing", {abc.substr(0, 5)}, {State::kMore}, {}},
        {"two in one piece",
         {abc + de},
         {State::kWhole, State::kWhole, State::kMore},
         {abc.substr(4), de.substr(4)}},
        {"the second cut short",
         {abc + de.substr(0, 3)},
         {State::kWhole, State::kMore},
         {abc.substr(4)}},
        {"a length past the longest", {tooLong}, {State::kBroken}, {}},
    };
    for (const PiecesCase& c : cases) {
        SCOPED_TRACE(c.name);
        protocol::Splitter stream;
        for (const std::string& piece : c.pieces)
            stream.Add(piece.data(), piece.size());
        std::vector<std::string> bodies;
        for (State expected : c.states) {
            // The body is filled beforehand, so a kWhole result must replace it rather than append
            // to it.
            std::string body = "left from before";
            State state = stream.Next(body);
            EXPECT_EQ(state, expected);
            if (state == State::kWhole)
                bodies.push_back(body);
        }
        EXPECT_EQ(bodies, c.bodies);
    }
}

// What one side encodes the other decodes to the same fields; a body cut short decodes to
// nothing rather than to zeros.
TEST(ScriptProtocol, RequestsAndAnswersReadBackAsWritten) {
    // The second read holds a NUL byte, so the encoding must carry lengths rather than end strings
    // at a NUL.
    const std::vector<Lookup> lookups = {{"da.x != null", "da.x", "da.da.x != null", "da.da.x"},
                                         {"", "", "", std::string("a\0b", 3)}};
    std::string message = protocol::EncodeLookups(protocol::Want::kText, lookups);
    // A decoded request's views point into its body, which must outlive it.
    std::string body = message.substr(4);
    std::optional<protocol::Request> request = protocol::DecodeRequest(body);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->op, protocol::Op::kLookups);
    EXPECT_EQ(request->want, protocol::Want::kText);
    ASSERT_EQ(request->lookups.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(request->lookups[i].test, lookups[i].test);
        EXPECT_EQ(request->lookups[i].then, lookups[i].then);
        EXPECT_EQ(request->lookups[i].prelude, lookups[i].prelude);
        EXPECT_EQ(request->lookups[i].read, lookups[i].read);
    }
    // A body one byte short must decode to nothing.
    EXPECT_FALSE(protocol::DecodeRequest(message.substr(4, message.size() - 5)));

    // Without lookups the request decodes with an empty list, and with them both the JSON and the
    // lookups come back.
    message = protocol::EncodeAssignJson("da", "[1]");
    body = message.substr(4);
    request = protocol::DecodeRequest(body);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->name, "da");
    EXPECT_EQ(request->json, "[1]");
    EXPECT_TRUE(request->lookups.empty());
    message = protocol::EncodeAssignJson("da", "{}", protocol::Want::kText, lookups);
    body = message.substr(4);
    request = protocol::DecodeRequest(body);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->op, protocol::Op::kAssignJson);
    EXPECT_EQ(request->want, protocol::Want::kText);
    EXPECT_EQ(request->json, "{}");
    ASSERT_EQ(request->lookups.size(), 2u);
    EXPECT_EQ(request->lookups[0].read, lookups[0].read);
    EXPECT_EQ(request->lookups[1].read, lookups[1].read);
    // A count of lookups the body cannot hold is a broken peer, not an allocation.
    message = protocol::EncodeAssignJson("da", "", protocol::Want::kText, {});
    // The last four bytes hold the lookup count of the empty list, and they are replaced with a
    // count no body of this size could hold.
    message.replace(message.size() - 4, 4, "\xFF\xFF\xFF\x7F");
    EXPECT_FALSE(protocol::DecodeRequest(message.substr(4)));
    EXPECT_FALSE(protocol::DecodeRequest("?"));  // no such op

    // Every field is set away from its default, so a field the codec skipped would show.
    protocol::Answer answer;
    answer.outcome = protocol::Outcome::kFailed;
    answer.kind = protocol::Kind::kString;
    answer.branch = 1;
    answer.number = 2.5;
    answer.errorNumber = kErrorRuntime;
    answer.line = 3;
    answer.text = "boom";
    message = protocol::EncodeAnswer(answer);
    std::optional<protocol::Answer> back = protocol::DecodeAnswer(message.substr(4));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->outcome, answer.outcome);
    EXPECT_EQ(back->kind, answer.kind);
    EXPECT_EQ(back->branch, 1);
    EXPECT_EQ(back->number, 2.5);
    EXPECT_EQ(back->errorNumber, kErrorRuntime);
    EXPECT_EQ(back->line, 3);
    EXPECT_EQ(back->text, "boom");
    // The same one-byte cut applied to an answer must also decode to nothing.
    EXPECT_FALSE(protocol::DecodeAnswer(message.substr(4, message.size() - 5)));
}

}  // namespace
}  // namespace qelvo::platform::script
