// bare-json-child: Duktape's own JSON decoder in a process of its own, and nothing else of
// ours: no sandbox, no memory budget, no helper script, no framing beyond a length. json_bench
// starts it as the engine host starts a spare and hands it the 1 MiB text, so that a Parse's
// cost can be set against the floor of a child per Parse.
//
// Stream: it writes one byte when ready; then reads a 4-byte length (host order) and that many
// bytes of UTF-8 JSON on standard input, decodes them and writes one byte (1 decoded, 0 not).

#include <unistd.h>

#include <cstdint>
#include <string>

#include "bench/json/BareHeap.h"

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

}  // namespace

int main() {
    BareHeap heap;  // ready as a spare is
    char byte = 1;
    if (write(1, &byte, 1) != 1)
        return 1;
    std::uint32_t length = 0;
    if (!ReadAll(reinterpret_cast<char*>(&length), sizeof length))
        return 1;
    std::string json(length, '\0');
    if (!ReadAll(json.data(), length))
        return 1;
    byte = heap.Decode(json) ? 1 : 0;
    return write(1, &byte, 1) == 1 ? 0 : 1;
}
