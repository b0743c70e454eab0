#include "platform/script/ScriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>

extern bool engineMadeWithoutApplication;

namespace qelvo::platform::script {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

ScriptEngine NewEngine() {
    ScriptEngine engine = ScriptEngine::Create("JavaScript");
    EXPECT_FALSE(engine.empty());
    return engine;
}

// Restores the budgets a test shortened.
class Budgets {
  public:
    Budgets(milliseconds time, std::size_t memory)
        : time_(testing::SetTimeBudget(time)), memory_(testing::SetMemoryBudget(memory)) {}
    ~Budgets() {
        testing::SetTimeBudget(time_);
        testing::SetMemoryBudget(memory_);
    }

  private:
    milliseconds time_;
    std::size_t memory_;
};

TEST(ScriptEngineCreate, OnlyJavaScriptWithAnApplicationAndNoSeam) {
    EXPECT_FALSE(engineMadeWithoutApplication);
    EXPECT_FALSE(ScriptEngine::Create("JavaScript").empty());
    for (const char* language : {"javascript", "JScript", "VBScript", "", "JavaScript "}) {
        SCOPED_TRACE(language);
        EXPECT_TRUE(ScriptEngine::Create(language).empty());
    }
    testing::SetCreationFails(true);
    EXPECT_TRUE(ScriptEngine::Create("JavaScript").empty());
    testing::SetCreationFails(false);
}

TEST(ScriptEngineCreate, EmptyReferenceGivesEmptyValues) {
    ScriptEngine engine;
    EXPECT_TRUE(engine.empty());
    EXPECT_EQ(engine.ReferenceCount(), 0);
    EXPECT_FALSE(engine.AddCode("var a = 1"));
    EXPECT_FALSE(engine.Eval("1"));
    EXPECT_FALSE(engine.EvalBool("true"));
    EXPECT_EQ(engine.EvalText("'x'"), "");
    EXPECT_EQ(engine.EvalNumber("5"), 0);
    EXPECT_EQ(engine.Error().number, 0);
}

TEST(ScriptEngineReferences, CopiesDriveOneEngineThatEndsWithTheLast) {
    ScriptEngine first = NewEngine();
    ScriptEngine second = first;
    EXPECT_EQ(first.ReferenceCount(), 2);
    EXPECT_TRUE(first.AddCode("function next() { return ++counter } var counter = 40"));
    EXPECT_TRUE(second.Eval("next()"));
    EXPECT_EQ(first.EvalText("next()"), "42");
    first.Release();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.ReferenceCount(), 1);
    EXPECT_EQ(second.EvalText("counter"), "42");
    EXPECT_TRUE(NewEngine().EvalText("typeof counter") == "undefined");
}

TEST(ScriptEngineEval, StatementsAndExpressionsShareTheGlobalScope) {
    ScriptEngine engine = NewEngine();
    EXPECT_TRUE(engine.Eval("var da = {}, str_Code = String.fromCharCode(9216)"));
    EXPECT_TRUE(engine.Eval("da.code = 2000"));
    EXPECT_EQ(engine.EvalText("if (da.code) { da.ok = true } delete da.code; da.ok"), "true");
    EXPECT_EQ(engine.EvalNumber("str_Code.charCodeAt(0)"), 9216);
}

struct ReadCase {
    const char* code;
    bool truth;
    const char* text;
    double number;
};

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
    ScriptEngine engine = NewEngine();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(engine.EvalBool(c.code), c.truth);
        EXPECT_EQ(engine.EvalText(c.code), c.text);
        EXPECT_EQ(engine.EvalNumber(c.code), c.number);
        EXPECT_TRUE(engine.Eval(c.code));
    }
}

TEST(ScriptEngineText, CrossesAsGbk) {
    ScriptEngine engine = NewEngine();
    const std::string zhong = "\xD6\xD0";  // 中 in GBK
    EXPECT_EQ(engine.EvalText("'" + zhong + "' + 'x'"), zhong + "x");
    EXPECT_EQ(engine.EvalNumber("'" + zhong + "'.charCodeAt(0)"), 0x4E2D);
    EXPECT_EQ(engine.EvalText("String.fromCharCode(0x4E2D, 0x6587)"), "\xD6\xD0\xCE\xC4");
    // Characters GBK lacks: the backslash mark, an emoji (a surrogate pair) and a lone half.
    EXPECT_EQ(engine.EvalText("'a' + String.fromCharCode(9216) + 'b'"), "a?b");
    EXPECT_EQ(engine.EvalText("'\\ud83d\\ude00'"), "?");
    EXPECT_EQ(engine.EvalText("'\\ud83d'"), "?");
    // A byte that is no GBK character decodes as U+FFFD, one character.
    EXPECT_EQ(engine.EvalNumber("'\xFF'.length"), 1);
}

TEST(ScriptEngineSandbox, OffersNoHostObjects) {
    ScriptEngine engine = NewEngine();
    for (const char* name : {"print",          "console",       "Qt",
                             "XMLHttpRequest", "setTimeout",    "setInterval",
                             "require",        "process",       "gc",
                             "readFile",       "importScripts", "fetch",
                             "Worker",         "JSON",          "Promise",
                             "globalThis",     "WebAssembly",   "FinalizationRegistry",
                             "WeakRef",        "Proxy"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(engine.EvalText(std::string("typeof ") + name), "undefined");
    }
    EXPECT_EQ(engine.EvalText("typeof Date.prototype.toJSON"), "undefined");
    EXPECT_EQ(engine.EvalText("typeof [].fill + typeof [].copyWithin"), "undefinedundefined");
    EXPECT_FALSE(engine.Eval("import('/etc/passwd')"));

    // Everything the global object holds is a language built-in; a host object or a timer
    // added by a later Qt would show up here.
    const std::set<std::string> allowed = {"Object",
                                           "String",
                                           "Symbol",
                                           "Number",
                                           "Boolean",
                                           "Array",
                                           "Function",
                                           "Date",
                                           "RegExp",
                                           "Error",
                                           "EvalError",
                                           "RangeError",
                                           "ReferenceError",
                                           "SyntaxError",
                                           "TypeError",
                                           "URIError",
                                           "URL",
                                           "URLSearchParams",  // parsing only, no network
                                           "SharedArrayBuffer",
                                           "ArrayBuffer",
                                           "DataView",
                                           "WeakSet",
                                           "Set",
                                           "WeakMap",
                                           "Map",
                                           "Int8Array",
                                           "Uint8Array",
                                           "Int16Array",
                                           "Uint16Array",
                                           "Int32Array",
                                           "Uint32Array",
                                           "Uint8ClampedArray",
                                           "Float32Array",
                                           "Float64Array",
                                           "Atomics",
                                           "Math",
                                           "Reflect",
                                           "undefined",
                                           "NaN",
                                           "Infinity",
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
    EXPECT_GT(count, 40);
}

// Native array methods never look at the interrupt, and a huge length costs nothing to make:
// unguarded, these rows run for minutes or grow the process until it is killed. (fill and
// copyWithin, which also crash it, are removed: see OffersNoHostObjects.)
TEST(ScriptEngineSandbox, ArrayMethodsRefuseLengthsTheBudgetCannotStop) {
    const std::pair<const char*, const char*> cases[] = {
        {"new Array(4e9).forEach(function () {})", "Array.prototype.forEach: more than"},
        {"new Array(4e9).map(function () {})", "Array.prototype.map: more than"},
        {"new Array(4e9).filter(function () {})", "Array.prototype.filter: more than"},
        {"new Array(4e9).every(function () { return true })", "Array.prototype.every: more than"},
        {"new Array(4e9).some(function () {})", "Array.prototype.some: more than"},
        {"new Array(4e9).reduce(function () {}, 0)", "Array.prototype.reduce: more than"},
        {"new Array(4e9).reduceRight(function () {}, 0)", "Array.prototype.reduceRight: more than"},
        {"new Array(4e9).includes(1)", "Array.prototype.includes: more than"},
        {"new Array(4e9).toLocaleString()", "Array.prototype.toLocaleString: more than"},
        {"new Array(4e9).push(1)", "Array.prototype.push: more than"},
        {"new Array(4e9).concat([1])", "Array.prototype.concat: more than"},
        {"[].concat(new Array(3e6), new Array(3e6))", "Array.prototype.concat: more than"},
        {"[].concat({length: 4e9})", "Array.prototype.concat: more than"},
        {"Array.prototype.map.call({length: 4e9}, function () {})",
         "Array.prototype.map: more than"},
        {"Array.prototype.some.call('x'.repeat(5e6), function () {})",
         "Array.prototype.some: more than"},
        // A length only script can compute could answer the guard small and the method huge.
        {"var n = 0; [].forEach.call({get length() { return n++ ? 4e9 : 1 }}, function () {})",
         "this array method needs a length that is a plain value"},
        {"var m = 0; [].map.call(Object.create({get length() { return m++ ? 4e9 : 1 }}), "
         "function () {})",
         "this array method needs a length that is a plain value"},
        {"var k = 0; [].concat({length: {valueOf: function () { return k++ ? 4e9 : 1 }}})",
         "this array method needs a length that is a plain value"},
    };
    ScriptEngine engine = NewEngine();
    for (const auto& [code, description] : cases) {
        SCOPED_TRACE(code);
        auto start = Clock::now();
        EXPECT_FALSE(engine.Eval(code));
        EXPECT_LT(Clock::now() - start, milliseconds(10000));
        ErrorInfo error = engine.Error();
        EXPECT_EQ(error.number, kErrorRuntime);
        EXPECT_EQ(error.description.rfind(description, 0), 0u) << error.description;
        // The guard's own frames are not taken for the caller's line.
        EXPECT_EQ(error.line, 1);
        EXPECT_EQ(error.text, code);
        EXPECT_EQ(engine.EvalText("[1, 2].concat([3]).join()"), "1,2,3");
    }
}

TEST(ScriptEngineSandbox, GuardedArrayMethodsWorkAsBefore) {
    const std::pair<const char*, const char*> cases[] = {
        {"[1, 2, 3].map(function (x) { return x * 2 }).join()", "2,4,6"},
        {"var a = [1]; a.push(2, 3); a.join()", "1,2,3"},
        {"[1].concat([2, 3], 4, 'xy', {length: 9}).length", "6"},
        {"Array.prototype.map.call({length: 2, 0: 'a', 1: 'b'}, function (x) { return x + x })",
         "aa,bb"},
        {"(function () { return [].filter.call(arguments, function (x) { return x > 1 }) })(1, "
         "2, 3)",
         "2,3"},
        {"[].map.call('ab', function (c) { return c + c })", "aa,bb"},
        {"[3, 1].some(function (x) { return x > 2 }) + ',' + [1, 2].includes(2) + ',' + [1, "
         "2].every(Boolean)",
         "true,true,true"},
        {"[1, 2, 3].reduce(function (a, b) { return a + b }) + '' + [1, 2, "
         "3].reduceRight(function (a, b) { return a + '' + b })",
         "6321"},
        {"var s = []; s.forEach(function () { throw 1 }); [1].toLocaleString()", "1"},
        {"[].push.name + [].push.length + [].concat.length + Object.keys(Array.prototype).length",
         "push110"},
        {"try { [].forEach.call(null, function () {}) } catch (e) { e.name }", "TypeError"},
        {"var t = []; t.length = 4194303; t.push(1)", "4194304"},  // up to kLongestArray
    };
    ScriptEngine engine = NewEngine();
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(engine.EvalText(code), expected);
        EXPECT_EQ(engine.Error().number, 0);
    }
}

struct ErrorCase {
    const char* code;
    double number;
    const char* source;
    const char* description;
    double line;
    double column;
    const char* text;
};

TEST(ScriptEngineError, FailedCallsGiveEmptyValuesAndFillTheErrorObject) {
    const ErrorCase cases[] = {
        {"var q = (", kErrorSyntax, "JavaScript compilation error", "Expected token `)'", 1, 10,
         "var q = ("},
        {"1;\r\n\r\nnull.foo", kErrorRuntime, "JavaScript runtime error",
         "Cannot read property 'foo' of null", 3, 0, "null.foo"},
        {"throw 'boom'", kErrorRuntime, "JavaScript runtime error", "boom", 1, 0, "throw 'boom'"},
        {"throw 7", kErrorRuntime, "JavaScript runtime error", "7", 1, 0, "throw 7"},
        {"function f() {\n  throw new RangeError('inner') }\nf()", kErrorRuntime,
         "JavaScript runtime error", "inner", 2, 0, "  throw new RangeError('inner') }"},
        {"var da = eval('{\"a\":1}')", kErrorSyntax, "JavaScript compilation error",
         "Expected token `,'", 1, 0, "var da = eval('{\"a\":1}')"},
        {"nothing", kErrorRuntime, "JavaScript runtime error", "nothing is not defined", 1, 0,
         "nothing"},
    };
    ScriptEngine engine = NewEngine();
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_FALSE(engine.AddCode(c.code));
        ErrorInfo error = engine.Error();
        EXPECT_EQ(error.number, c.number);
        EXPECT_EQ(error.source, c.source);
        EXPECT_EQ(error.description, c.description);
        EXPECT_EQ(error.helpFile, "");
        EXPECT_EQ(error.helpContext, 0);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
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

TEST(ScriptEngineBudget, EndlessLoopsAreInterruptedAndTheEngineGoesOn) {
    Budgets budgets(milliseconds(200), kMemoryBudget);
    ScriptEngine engine = NewEngine();
    const char* loops[] = {
        "while (1) {}", "for (;;) { var x = [1, 2, 3].join() }",
        "function f() { return f() + 1 } while (1) { try { f() } catch (e) {} }",
        "var o = {toString: function () { while (1) {} }}; o",  // loops while being read
    };
    for (const char* code : loops) {
        SCOPED_TRACE(code);
        auto start = Clock::now();
        EXPECT_EQ(engine.EvalText(code), "");
        auto took = Clock::now() - start;
        EXPECT_GE(took, milliseconds(200));
        EXPECT_LT(took, milliseconds(10000));
        EXPECT_EQ(engine.Error().number, kErrorBudget);
        EXPECT_EQ(engine.Error().description, "the script ran past its time budget");
        EXPECT_EQ(engine.EvalText("6 * 7"), "42");
        EXPECT_EQ(engine.Error().number, 0);
    }
}

TEST(ScriptEngineBudget, TheBudgetIsPerCall) {
    Budgets budgets(milliseconds(150), kMemoryBudget);
    ScriptEngine engine = NewEngine();
    // Ten calls of 50 ms each: together far past the budget, each well inside it.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(engine.Eval("var until = Date.now() + 50; while (Date.now() < until) {}"));
    }
}

TEST(ScriptEngineBudget, MemoryGrowthEndsWithinTheTimeBudget) {
    Budgets budgets(milliseconds(300), kMemoryBudget);
    ScriptEngine engine = NewEngine();
    EXPECT_FALSE(engine.AddCode("var a = []; while (1) a.push(new Array(1e5))"));
    EXPECT_EQ(engine.Error().number, kErrorBudget);
    EXPECT_TRUE(engine.Eval("a = null"));
    EXPECT_EQ(engine.EvalText("'still ' + 'here'"), "still here");
}

TEST(ScriptEngineBudget, MemoryGrowthIsStoppedByTheMemoryBudget) {
    Budgets budgets(milliseconds(60000), std::size_t{64} << 20);
    ScriptEngine engine = NewEngine();
    auto start = Clock::now();
    EXPECT_FALSE(engine.AddCode("var b = []; while (1) b.push(new Uint8Array(1e6).fill(1))"));
    EXPECT_LT(Clock::now() - start, milliseconds(30000));
    EXPECT_EQ(engine.Error().number, kErrorBudget);
    EXPECT_EQ(engine.Error().description, "the script grew past its memory budget");
    EXPECT_TRUE(engine.Eval("b = null"));
    EXPECT_EQ(engine.EvalNumber("1 + 1"), 2);
}

TEST(ScriptEngineBudget, OneEngineLoopingDoesNotDisturbAnother) {
    Budgets budgets(milliseconds(400), kMemoryBudget);
    std::promise<void> aboutToLoop;
    std::atomic<bool> loopEnded{false};
    double loopError = -1;
    std::thread looping([&] {
        ScriptEngine engine = ScriptEngine::Create("JavaScript");
        aboutToLoop.set_value();
        engine.Eval("while (1) {}");
        loopError = engine.Error().number;
        loopEnded = true;
    });
    ScriptEngine quick = NewEngine();
    aboutToLoop.get_future().wait();
    // Calls on the quick engine span more than the budget, so they overlap both the loop and
    // its interruption.
    auto start = Clock::now();
    int whileLooping = 0;
    int afterwards = 0;
    while (Clock::now() - start < milliseconds(800) || !loopEnded) {
        if (Clock::now() - start > milliseconds(30000)) {
            ADD_FAILURE() << "the loop was never interrupted";
            break;
        }
        bool ended = loopEnded;
        EXPECT_EQ(quick.EvalNumber("var n = 0; for (var k = 0; k < 1000; k++) n += k; n"), 499500);
        EXPECT_EQ(quick.Error().number, 0);
        ++(ended ? afterwards : whileLooping);
    }
    looping.join();
    EXPECT_EQ(loopError, kErrorBudget);
    EXPECT_GT(whileLooping, 0);
    EXPECT_GT(afterwards, 0);
}

}  // namespace
}  // namespace qelvo::platform::script
