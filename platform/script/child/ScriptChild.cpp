// qelvo-script: one script engine in a process of its own. Started by platform/script with
// its end of the stream; answers requests (Protocol.h) until the stream ends.
//
// Start-up, before any script runs: the platform's preparation (ChildSystem.h), then the heap
// with its globals stripped, then the platform's confinement (ChildSystemLinux.cpp,
// ChildSystemWin32.cpp).

#include <duktape.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Protocol.h"
#include "platform/script/child/ChildSystem.h"
#include "platform/script/child/HeapBudget.h"
#include "platform/script/child/Inbox.h"
#include "platform/script/child/Operations.h"

namespace {

namespace script = qelvo::platform::script;
namespace wire = script::protocol;
using script::child::budget;
using script::child::kDecoderKey;
using wire::Answer;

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
    using namespace script::child;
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
