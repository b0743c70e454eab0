// The engine's text codec and value coercion on arbitrary bytes.
//
// Input: a mode byte (bit 0: map the bytes into the GBK ranges first, so that double-byte
// characters are common), then the bytes.
//
// Invariants:
// - GBK goes to the engine in stretches (ASCII copied, the rest converted) exactly as the whole
//   text converted at once would, and reads back as the same UTF-16 units;
// - any bytes from the engine give at most one unit per byte, and ToGbk of them is what the
//   code-page layer gives for those units;
// - a string that reads as a number reads as a true value exactly when the number is not 0.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzInput.h"
#include "platform/codepage/Codepage.h"
#include "platform/script/Coercion.h"
#include "platform/script/EngineText.h"

namespace qelvo::fuzz {
namespace {

namespace script = platform::script;
namespace codepage = platform::codepage;

// UTF-16 units as the engine writes them: each on its own, 1 to 3 bytes.
std::string UnitsAsEngineText(const std::u16string& units) {
    std::string out;
    for (char16_t u : units) {
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Bytes spread over ASCII, GBK lead bytes and GBK trail bytes.
std::string GbkShaped(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += static_cast<char>(b % 3 == 0   ? 0x20 + b % 0x5F
                                 : b % 3 == 1 ? 0x81 + b % 0x7E
                                              : 0x40 + b % 0xBF);
    }
    return out;
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo::fuzz;
    FuzzInput in(data, size);
    const std::uint8_t mode = in.Byte();
    std::string bytes(in.Rest());
    if (mode & 1)
        bytes = GbkShaped(bytes);

    const std::u16string whole = codepage::GbkToUtf16(bytes);
    const std::string engine = script::ToEngine(bytes);
    FUZZ_CHECK(engine == UnitsAsEngineText(whole), {"gbk", bytes}, {"engine", engine});
    FUZZ_CHECK(script::FromEngineUnits(engine) == whole, {"gbk", bytes}, {"engine", engine});

    const std::u16string units = script::FromEngineUnits(bytes);
    FUZZ_CHECK(units.size() <= bytes.size(), {"engine", bytes});
    const std::string gbk = script::ToGbk(bytes);
    FUZZ_CHECK(gbk == codepage::Utf16ToGbk(units), {"engine", bytes}, {"gbk", gbk});

    if (const auto number = script::StringAsNumber(bytes))
        FUZZ_CHECK(script::StringAsBool(bytes) == (*number != 0), {"text", bytes});
    return 0;
}
