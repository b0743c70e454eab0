// qelvo-script: one script engine in a process of its own. Started by platform/script with
// its end of the stream; answers requests (Protocol.h) until the stream ends.
//
// Start-up, before any script runs: the platform's preparation (ChildSystem.h), then the heap
// with its globals stripped, then the platform's confinement (ChildSystemLinux.cpp,
// ChildSystemWin32.cpp).

#include <duktape.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/script/ErrorNumbers.h"
#include "platform/script/Protocol.h"
#include "platform/script/child/ChildSystem.h"
#include "platform/script/child/Compile.h"

namespace {

namespace script = qelvo::platform::script;
namespace wire = script::protocol;

// --- memory: every block carries its size, so the total can be kept against the budget ---

struct Budget {
    std::size_t limit = 0;
    std::size_t used = 0;
    bool refused = false;  // an allocation was refused since the last request began
};
Budget budget;

constexpr std::size_t kHeader = 16;  // keeps the blocks 16-byte aligned

void* Allocate(void*, duk_size_t size) {
    if (size == 0)
        return nullptr;
    if (size > budget.limit - budget.used) {
        budget.refused = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    budget.used += size;
    return block + kHeader;
}

void Free(void*, void* ptr) {
    if (!ptr)
        return;
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    budget.used -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void* Reallocate(void* udata, void* ptr, duk_size_t size) {
    if (!ptr)
        return Allocate(udata, size);
    if (size == 0) {
        Free(udata, ptr);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t old = *reinterpret_cast<std::size_t*>(block);
    if (size > old && size - old > budget.limit - budget.used) {
        budget.refused = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    *reinterpret_cast<std::size_t*>(grown) = size;
    budget.used = budget.used - old + size;
    return grown + kHeader;
}

[[noreturn]] void Fatal(void*, const char*) {
    std::_Exit(70);
}

// --- the stream ---

// Requests come in through one buffer: a request that fits, the usual case, costs one read,
// not one for its length and one for its body.
class Inbox {
  public:
    // The next request's body into `body`; false when the stream ends or breaks.
    bool Next(std::string& body) {
        std::uint32_t length = 0;
        for (;;) {
            if (end_ - start_ >= 4) {
                length = wire::BodyLength(reinterpret_cast<const unsigned char*>(&buffer_[start_]));
                if (length > wire::kLongestBody) {
                    oversized_ = true;
                    return false;
                }
                break;
            }
            if (!Fill())
                return false;
        }
        start_ += 4;
        std::size_t have = std::min<std::size_t>(end_ - start_, length);
        body.assign(&buffer_[start_], have);
        start_ += have;
        if (have < length) {
            // A long request: the rest straight into the body.
            body.resize(length);
            if (!ReadAll(body.data() + have, length - have))
                return false;
        }
        return true;
    }

    /// Whether Next failed on a length no peer of ours sends.
    [[nodiscard]] bool oversized() const { return oversized_; }

  private:
    bool Fill() {
        if (start_ == end_) {
            start_ = end_ = 0;
        } else if (start_ > 0) {
            std::memmove(buffer_, buffer_ + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        std::size_t got = script::child::ReadSome(buffer_ + end_, sizeof buffer_ - end_);
        end_ += got;
        return got > 0;
    }

    static bool ReadAll(char* p, std::size_t n) {
        while (n > 0) {
            std::size_t got = script::child::ReadSome(p, n);
            if (got == 0)
                return false;
            p += got;
            n -= got;
        }
        return true;
    }

    char buffer_[1 << 16];
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    bool oversized_ = false;
};

// --- the engine ---

// Key in the heap stash under which the native JSON decoder is kept, out of scripts' reach.
constexpr const char* kDecoderKey = "decode";

// Everything the engine offers beyond the language goes: its own object, the other codecs,
// the clock of `performance`, Proxy and Node-style Buffer. JSON goes too, so that the
// system's own JSON support is what scripts meet; its decoder is kept for kAssignJson.
bool Sandbox(duk_context* ctx) {
    duk_push_global_object(ctx);
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -2, "JSON");
    duk_get_prop_string(ctx, -1, "parse");
    if (!duk_is_function(ctx, -1))
        return false;
    duk_put_prop_string(ctx, -3, kDecoderKey);
    duk_pop_2(ctx);  // JSON, stash
    for (const char* name : {"JSON", "Duktape", "CBOR", "Proxy", "Buffer", "TextEncoder",
                             "TextDecoder", "performance", "globalThis"}) {
        duk_del_prop_string(ctx, -1, name);
        if (duk_has_prop_string(ctx, -1, name))
            return false;
    }
    duk_get_prop_string(ctx, -1, "Date");
    duk_get_prop_string(ctx, -1, "prototype");
    duk_del_prop_string(ctx, -1, "toJSON");
    duk_pop_3(ctx);
    return true;
}

using wire::Answer;

duk_ret_t ToStringSafely(duk_context* ctx, void*) {
    duk_to_string(ctx, -1);
    return 1;
}

// The value on top of the stack, in the form asked for. Pops it.
void Read(duk_context* ctx, wire::Want want, Answer& answer) {
    if (want == wire::Want::kNothing) {
        duk_pop(ctx);
        return;
    }
    switch (duk_get_type(ctx, -1)) {
        case DUK_TYPE_UNDEFINED:
        case DUK_TYPE_NONE:
            answer.kind = wire::Kind::kUndefined;
            duk_pop(ctx);
            return;
        case DUK_TYPE_NULL:
            answer.kind = wire::Kind::kNull;
            duk_pop(ctx);
            return;
        case DUK_TYPE_BOOLEAN:
            answer.kind = wire::Kind::kBoolean;
            answer.number = duk_get_boolean(ctx, -1) ? 1 : 0;
            duk_pop(ctx);
            return;
        case DUK_TYPE_NUMBER:
            answer.kind = wire::Kind::kNumber;
            answer.number = duk_get_number(ctx, -1);
            if (want != wire::Want::kText) {
                duk_pop(ctx);
                return;
            }
            break;
        default:
            if (duk_is_symbol(ctx, -1)) {
                answer.kind = wire::Kind::kNoValue;
                duk_pop(ctx);
                return;
            }
            answer.kind = wire::Kind::kString;
            break;
    }
    // An object's string form runs its script, which may throw.
    if (duk_safe_call(ctx, ToStringSafely, nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
        answer.kind = wire::Kind::kNoValue;
        duk_pop(ctx);
        return;
    }
    duk_size_t length = 0;
    const char* s = duk_get_lstring(ctx, -1, &length);
    answer.text.assign(s ? s : "", s ? length : 0);
    duk_pop(ctx);
}

duk_ret_t DescribeSafely(duk_context* ctx, void*) {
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
void Fail(duk_context* ctx, Answer& answer) {
    answer = Answer{};
    answer.outcome = wire::Outcome::kFailed;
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
    answer.errorNumber = syntax ? script::kErrorSyntax : script::kErrorRuntime;
    if (budget.refused) {
        answer.errorNumber = script::kErrorBudget;
        answer.text = "the script grew past its memory budget";
    }
}

void Run(duk_context* ctx, std::string_view code, wire::Want want, Answer& answer) {
    if (!script::child::CompileProgram(ctx, code) || duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
        Fail(ctx, answer);
        return;
    }
    Read(ctx, want, answer);
}

// JSON that evaluation could not take as it stands, or would take as a script: a string at
// the top (its content runs), and raw U+2028/U+2029, which end a line in script.
bool DecoderMayTake(std::string_view json) {
    std::size_t first = json.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || json[first] == '"')
        return false;
    return json.find("\xE2\x80\xA8") == std::string_view::npos &&
           json.find("\xE2\x80\xA9") == std::string_view::npos;
}

void AssignJson(duk_context* ctx, std::string_view name, std::string_view json, Answer& answer) {
    if (!DecoderMayTake(json)) {
        answer.outcome = wire::Outcome::kNotDecoded;
        return;
    }
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kDecoderKey);
    duk_push_lstring(ctx, json.data(), json.size());
    if (duk_pcall(ctx, 1) != DUK_EXEC_SUCCESS) {
        duk_pop_2(ctx);
        // Whatever the decoder refuses goes the evaluating road, which decides what it means.
        answer.outcome = budget.refused ? wire::Outcome::kFailed : wire::Outcome::kNotDecoded;
        if (budget.refused) {
            answer.errorNumber = script::kErrorBudget;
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
    answer.kind = wire::Kind::kBoolean;
    answer.number = duk_is_null_or_undefined(ctx, -1) ? 0 : 1;
    duk_pop_3(ctx);
}

// Whether `code` gives the boolean true; any other value or an error does not.
bool Holds(duk_context* ctx, std::string_view code) {
    budget.refused = false;
    bool holds = script::child::CompileProgram(ctx, code) &&
                 duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS && duk_is_boolean(ctx, -1) &&
                 duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return holds;
}

duk_ret_t LoadSafely(duk_context* ctx, void*) {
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

void RunLookup(duk_context* ctx, const script::Lookup& lookup, wire::Want want, Answer& answer) {
    if (!lookup.test.empty() && Holds(ctx, lookup.test)) {
        budget.refused = false;
        Run(ctx, lookup.then, want, answer);
        answer.branch = 1;
        return;
    }
    if (!lookup.prelude.empty()) {
        Answer discarded;
        budget.refused = false;
        Run(ctx, lookup.prelude, wire::Want::kNothing, discarded);
    }
    budget.refused = false;
    Run(ctx, lookup.read, want, answer);
}

// Each lookup's answer is handed over as soon as it is known: the parent gives each its own
// budget. False when the parent has gone.
bool AnswerLookups(duk_context* ctx, const std::vector<script::Lookup>& lookups, wire::Want want) {
    for (const script::Lookup& lookup : lookups) {
        Answer answer;
        RunLookup(ctx, lookup, want, answer);
        if (!script::child::Send(wire::EncodeAnswer(answer)))
            return false;
    }
    return true;
}

// A first decode costs several times the next (the decoder's code and the heap's first blocks
// are cold): a spare pays for it before the first real Parse does.
void WarmUp(duk_context* ctx) {
    constexpr std::string_view kSample =
        R"({"code":2000,"message":"ok","data":{"a":false,"b":12,"c":"x","d":[1,2.5,null]}})";
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kDecoderKey);
    duk_push_lstring(ctx, kSample.data(), kSample.size());
    (void)duk_pcall(ctx, 1);
    duk_pop_2(ctx);
    budget.refused = false;
}

}  // namespace

// Exit codes: 0 when the stream ends, 64 on bad arguments or an orphan start, 65 when the
// sandbox cannot be set up, 70 on an engine's fatal error.
int main(int argc, char** argv) {
    if (!script::child::Prepare(argc, argv, budget.limit))
        return 64;
    if (!script::child::LimitResources())
        return 65;
    duk_context* ctx = duk_create_heap(Allocate, Reallocate, Free, nullptr, Fatal);
    if (!ctx || !Sandbox(ctx) || !script::child::Confine())
        return 65;
    WarmUp(ctx);

    static Inbox inbox;
    std::string body;
    bool first = true;
    for (;;) {
        if (!inbox.Next(body))
            return inbox.oversized() ? 64 : 0;
        std::optional<wire::Request> request = wire::DecodeRequest(body);
        if (!request)
            return 64;
        budget.refused = false;
        if (request->op == wire::Op::kLoad && !first)
            return 64;
        first = false;
        if (request->op == wire::Op::kLookups) {
            if (!AnswerLookups(ctx, request->lookups, request->want) || !script::child::Flush())
                return 0;
            continue;
        }
        Answer answer;
        if (request->op == wire::Op::kRun)
            Run(ctx, request->code, request->want, answer);
        else if (request->op == wire::Op::kLoad)
            Load(ctx, request->code, answer);
        else
            AssignJson(ctx, request->name, request->json, answer);
        // The lookups a decoded text carries run after it; the others are not answered.
        std::vector<script::Lookup> lookups;
        if (request->op == wire::Op::kAssignJson && answer.outcome == wire::Outcome::kOk)
            lookups.swap(request->lookups);
        const wire::Want want = request->want;
        // Request text no longer needed; a long one would otherwise stay allocated.
        request.reset();
        if (body.capacity() > (std::size_t{1} << 20))
            std::string().swap(body);
        if (!script::child::Send(wire::EncodeAnswer(answer)) ||
            !AnswerLookups(ctx, lookups, want) || !script::child::Flush())
            return 0;
    }
}
