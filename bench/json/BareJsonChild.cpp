// bare-json-child: Duktape's own JSON decoder in a process of its own, and nothing else of
// ours: no sandbox, no memory budget, no helper script, no framing beyond a length. json_bench
// starts it as the engine host starts a spare and hands it the 1 MiB text, so that a Parse's
// cost can be set against the floor of a child per Parse.
//
// Stream: it writes one byte when ready; then reads a 4-byte length (host order) and that many
// bytes of UTF-8 JSON on standard input, decodes them and writes one byte (1 decoded, 0 not).

#include <duktape.h>

#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

bool ReadAll(char* p, std::size_t n) {
    while (n > 0) {
        ssize_t got = read(0, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

duk_ret_t Decode(duk_context* ctx, void*) {
    duk_json_decode(ctx, -1);
    return 1;
}

bool DecodeInto(duk_context* ctx, const char* json, std::size_t size) {
    duk_push_lstring(ctx, json, size);
    bool ok = duk_safe_call(ctx, Decode, nullptr, 1, 1) == DUK_EXEC_SUCCESS;
    duk_put_global_string(ctx, "da");
    return ok;
}

}  // namespace

int main() {
    // Ready as a spare is: a heap with one small decode behind it.
    duk_context* ctx = duk_create_heap_default();
    constexpr char kSample[] =
        R"({"code":2000,"data":{"a":false,"b":12,"c":"x","d":[1,2.5,null]}})";
    DecodeInto(ctx, kSample, sizeof kSample - 1);
    char byte = 1;
    if (write(1, &byte, 1) != 1)
        return 1;
    std::uint32_t length = 0;
    if (!ReadAll(reinterpret_cast<char*>(&length), sizeof length))
        return 1;
    std::string json(length, '\0');
    if (!ReadAll(json.data(), length))
        return 1;
    byte = DecodeInto(ctx, json.data(), json.size()) ? 1 : 0;
    return write(1, &byte, 1) == 1 ? 0 : 1;
}
