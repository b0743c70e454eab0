#pragma once
// An in-process Duktape heap with nothing of ours: the floors json_bench sets the document's
// costs against, and the heap bare-json-child decodes in.

#include <duktape.h>

#include <benchmark/benchmark.h>

#include <string>

class BareHeap {
  public:
    /// As fresh as a spare child's: the globals made and one small decode run.
    BareHeap() : BareHeap(nullptr) {
        Decode(
            R"({"code":2000,"message":"ok","data":{"a":false,"b":12,"c":"x","d":[1,2.5,null]}})");
    }
    /// With `answer` (UTF-8 JSON) already the document, as "var da = ..." makes it.
    explicit BareHeap(const std::string& answer) : BareHeap(nullptr) {
        Run("var da = " + answer, false);
    }
    ~BareHeap() { duk_destroy_heap(ctx_); }
    BareHeap(const BareHeap&) = delete;
    BareHeap& operator=(const BareHeap&) = delete;

    /// `code` run as a program; its value read as text or as a boolean.
    void Run(const std::string& code, bool asText) {
        duk_push_lstring(ctx_, code.data(), code.size());
        duk_push_string(ctx_, "code");
        if (duk_pcompile(ctx_, 0) == 0 && duk_pcall(ctx_, 0) == 0) {
            if (asText)
                benchmark::DoNotOptimize(duk_safe_to_string(ctx_, -1));
            else
                benchmark::DoNotOptimize(duk_to_boolean(ctx_, -1));
        }
        duk_pop(ctx_);
    }

    /// `json` decoded by the engine's own JSON decoder into "da", as the child does it; false
    /// when the decoder refuses it.
    bool Decode(const std::string& json) {
        duk_push_lstring(ctx_, json.data(), json.size());
        if (duk_safe_call(
                ctx_,
                [](duk_context* ctx, void*) -> duk_ret_t {
                    duk_json_decode(ctx, -1);
                    return 1;
                },
                nullptr, 1, 1) != DUK_EXEC_SUCCESS) {
            duk_pop(ctx_);
            return false;
        }
        duk_put_global_string(ctx_, "da");
        return true;
    }

  private:
    // The globals the helper's reads use.
    explicit BareHeap(std::nullptr_t) : ctx_(duk_create_heap_default()) {
        Run("var str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, 'g')", false);
    }

    duk_context* ctx_;
};
