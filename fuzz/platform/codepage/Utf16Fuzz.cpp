// The UTF-8 <-> UTF-16 pair on arbitrary bytes, read once as UTF-8 and once as UTF-16 units.
//
// Invariants:
// - decoding gives at most one unit per byte and never a lone surrogate: what it gives goes to
//   UTF-8 and back unchanged;
// - input without a replaced character comes back byte for byte;
// - the pair decodes as Decode(bytes, "UTF-8") does, but for the byte-order mark Decode drops
//   (with an ASCII byte after the input, see below);
// - encoding units gives UTF-8 that decodes back to them, each lone surrogate as U+FFFD.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzInput.h"
#include "platform/codepage/Codepage.h"
#include "platform/codepage/Utf16.h"

namespace qelvo::fuzz {
namespace {

namespace codepage = platform::codepage;

bool Surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// `units` with each lone surrogate as U+FFFD.
std::u16string Repaired(const std::u16string& units) {
    std::u16string out = units;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] >= 0xD800 && out[i] <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 &&
            out[i + 1] <= 0xDFFF)
            ++i;
        else if (Surrogate(out[i]))
            out[i] = u'\xFFFD';
    }
    return out;
}

std::string Bytes(const std::u16string& units) {
    std::string out;
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo::fuzz;
    FuzzInput in(data, size);
    const std::string bytes(in.Rest());

    const std::u16string units = codepage::Utf8ToUtf16(bytes);
    FUZZ_CHECK(units.size() <= bytes.size(), {"utf8", bytes});
    FUZZ_CHECK(Repaired(units) == units, {"utf8", bytes}, {"units", Bytes(units)});
    const std::string back = codepage::Utf16ToUtf8(units);
    FUZZ_CHECK(codepage::Utf8ToUtf16(back) == units, {"utf8", bytes}, {"back", back});
    if (units.find(u'\xFFFD') == std::u16string::npos)
        FUZZ_CHECK(back == bytes, {"utf8", bytes}, {"back", back});
    // Both with an "A" after the bytes: iconv takes any bad sequence at the very end for one
    // cut short.
    const std::string closed = bytes + "A";
    const std::u16string pair = codepage::Utf8ToUtf16(closed);
    const bool bom = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    FUZZ_CHECK(codepage::Decode(closed, "UTF-8") == (bom ? pair.substr(1) : pair), {"utf8", closed},
               {"units", Bytes(pair)});

    std::u16string wide(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    const std::string encoded = codepage::Utf16ToUtf8(wide);
    FUZZ_CHECK(codepage::Utf8ToUtf16(encoded) == Repaired(wide), {"utf16le", Bytes(wide)},
               {"encoded", encoded});
    return 0;
}
