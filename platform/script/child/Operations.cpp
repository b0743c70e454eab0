#include "platform/script/child/Operations.h"

#include <cstring>

#include "platform/script/ErrorNumbers.h"
#include "platform/script/child/ChildSystem.h"
#include "platform/script/child/Compile.h"
#include "platform/script/child/HeapBudget.h"

namespace qelvo::platform::script::child {

using protocol::Answer;

static duk_ret_t ToStringSafely(duk_context* ctx, void*) {
    duk_to_string(ctx, -1);
    return 1;
}

// The value on top of the stack, in the form asked for. Pops it.
static void Read(duk_context* ctx, protocol::Want want, Answer& answer) {
    if (want == protocol::Want::kNothing) {
        duk_pop(ctx);
        return;
    }
    switch (duk_get_type(ctx, -1)) {
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NONE:
            answer.kind = protocol::Kind::kUndefined;
            duk_pop(ctx);
            return;
        case DUK_TYPE_NULL:
            answer.kind = protocol::Kind::kNull;
            duk_pop(ctx);
            return;
        case DUK_TYPE_BOOLEAN:
            answer.kind = protocol::Kind::kBoolean;
            answer.number = duk_get_boolean(ctx, -1) ? 1 : 0;
            duk_pop(ctx);
            return;
        case DUK_TYPE_NUMBER:
            answer.kind = protocol::Kind::kNumber;
            answer.number = duk_get_number(ctx, -1);
            if (want != protocol::Want::kText) {
                duk_pop(ctx);
                return;
            }
            break;
        default:
            if (duk_is_symbol(ctx, -1)) {
                answer.kind = protocol::Kind::kNoValue;
                duk_pop(ctx);
                return;
            }
            answer.kind = protocol::Kind::kString;
            break;
    }
    // An object's string form runs its script, which may throw.
    if (duk_safe_call(ctx, ToStringSafely, nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
        answer.kind = protocol::Kind::kNoValue;
        duk_pop(ctx);
        return;
    }
    duk_size_t length = 0;
    const char* s = duk_get_lstring(ctx, -1, &length);
    answer.text.assign(s ? s : "", s ? length : 0);
    duk_pop(ctx);
}

static duk_ret_t DescribeSafely(duk_context* ctx, void*) {
    // [ thrown ] -> [ thrown description ]
    if (duk_is_error(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "message");
        duk_to_string(ctx, -1);
    } else {
        duk_dup(ctx, -1);
        duk_to_string(ctx, -1);
    }
    return 1;
}

// The thrown value on top of the stack as the answer's error. Pops it.
static void Fail(duk_context* ctx, Answer& answer) {
    answer = Answer{};
    answer.outcome = protocol::Outcome::kFailed;
    bool syntax = false;
    if (duk_is_error(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "name");
        syntax = std::string_view(duk_safe_to_string(ctx, -1)) == "SyntaxError";
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "lineNumber");
        answer.line = duk_is_number(ctx, -1) ? duk_get_number(ctx, -1) : 0;
        duk_pop(ctx);
    }
    if (duk_safe_call(ctx, DescribeSafely, nullptr, 1, 1) == DUK_EXEC_SUCCESS) {
        duk_size_t length = 0;
        const char* s = duk_get_lstring(ctx, -1, &length);
        answer.text.assign(s ? s : "", s ? length : 0);
    }
    duk_pop(ctx);
    answer.errorNumber = syntax ? kErrorSyntax : kErrorRuntime;
    if (budget.refused) {
        answer.errorNumber = kErrorBudget;
        answer.text = "the script grew past its memory budget";
    }
}

void Run(duk_context* ctx, std::string_view code, protocol::Want want, Answer& answer) {
    if (!CompileProgram(ctx, code) || duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
        Fail(ctx, answer);
        return;
    }
    Read(ctx, want, answer);
}

// JSON that evaluation could not take as it stands, or would take as a script: a string at
// the top (its content runs), and raw U+2028/U+2029, which end a line in script.
static bool DecoderMayTake(std::string_view json) {
    std::size_t first = json.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || json[first] == '"')
        return false;
    return json.find("\xE2\x80\xA8") == std::string_view::npos &&
           json.find("\xE2\x80\xA9") == std::string_view::npos;
}

void AssignJson(duk_context* ctx, std::string_view name, std::string_view json, Answer& answer) {
    if (!DecoderMayTake(json)) {
        answer.outcome = protocol::Outcome::kNotDecoded;
        return;
    }
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kDecoderKey);
    duk_push_lstring(ctx, json.data(), json.size());
    if (duk_pcall(ctx, 1) != DUK_EXEC_SUCCESS) {
        duk_pop_2(ctx);
        // Whatever the decoder refuses goes the evaluating road, which decides what it means.
        answer.outcome =
            budget.refused ? protocol::Outcome::kFailed : protocol::Outcome::kNotDecoded;
        if (budget.refused) {
            answer.errorNumber = kErrorBudget;
            answer.text = "the script grew past its memory budget";
        }
        return;
    }
    // [ stash value ]: bound as "var NAME = ..." binds it: an existing global keeps its
    // attributes, a new one is not deletable.
    duk_push_global_object(ctx);
    duk_swap_top(ctx, -2);
    duk_push_lstring(ctx, name.data(), name.size());
    duk_swap_top(ctx, -2);
    if (duk_has_prop_lstring(ctx, -3, name.data(), name.size())) {
        duk_put_prop(ctx, -3);
    } else {
        duk_def_prop(ctx, -3,
                     DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE |
                         DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_CLEAR_CONFIGURABLE);
    }
    // Whether it now holds a value, read back as "NAME != null" would read it (the binding
    // may be one that keeps another value), so the caller needs no second call to ask.
    duk_get_prop_lstring(ctx, -1, name.data(), name.size());
    answer.kind = protocol::Kind::kBoolean;
    answer.number = duk_is_null_or_undefined(ctx, -1) ? 0 : 1;
    duk_pop_3(ctx);
}

// Whether `code` gives the boolean true; any other value or an error does not.
static bool Holds(duk_context* ctx, std::string_view code) {
    budget.refused = false;
    bool holds = CompileProgram(ctx, code) && duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS &&
                 duk_is_boolean(ctx, -1) && duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return holds;
}

static duk_ret_t LoadSafely(duk_context* ctx, void*) {
    duk_load_function(ctx);
    return 1;
}

// A bytecode dump (qelvo-script-compile's, from the parent) loaded and run as program code.
// The engine does not check a dump: only the parent's, before any script has run, is loaded.
void Load(duk_context* ctx, std::string_view bytecode, Answer& answer) {
    void* buffer = duk_push_fixed_buffer(ctx, bytecode.size());
    if (!bytecode.empty())
        std::memcpy(buffer, bytecode.data(), bytecode.size());
    if (duk_safe_call(ctx, LoadSafely, nullptr, 1, 1) != DUK_EXEC_SUCCESS ||
        duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
        Fail(ctx, answer);
        return;
    }
    duk_pop(ctx);
}

static void RunLookup(duk_context* ctx, const Lookup& lookup, protocol::Want want, Answer& answer) {
    if (!lookup.test.empty() && Holds(ctx, lookup.test)) {
        budget.refused = false;
        Run(ctx, lookup.then, want, answer);
        answer.branch = 1;
        return;
    }
    if (!lookup.prelude.empty()) {
        Answer discarded;
        budget.refused = false;
        Run(ctx, lookup.prelude, protocol::Want::kNothing, discarded);
    }
    budget.refused = false;
    Run(ctx, lookup.read, want, answer);
}

// Each lookup's answer is handed over as soon as it is known: the parent gives each its own
// budget. False when the parent has gone.
bool AnswerLookups(duk_context* ctx, const std::vector<Lookup>& lookups, protocol::Want want) {
    for (const Lookup& lookup : lookups) {
        Answer answer;
        RunLookup(ctx, lookup, want, answer);
        if (!Send(protocol::EncodeAnswer(answer)))
            return false;
    }
    return true;
}

}  // namespace qelvo::platform::script::child
