#include "platform/script/EngineText.h"

#include <algorithm>

#include "platform/codepage/Ascii.h"
#include "platform/codepage/Codepage.h"

namespace qelvo::platform::script {

// GBK -> the engine's encoding, appended to `out` in one pass: UTF-8 with every UTF-16 unit
// on its own (GBK has no character beyond the BMP, so no unit is a surrogate). ASCII, nearly
// all code and JSON, is the same in both and is copied straight; only the stretches holding
// double-byte characters go through the converter, cut where the one GBK character rule cuts
// (a byte >= 0x80 takes the next with it) and never inside a character, so they decode as the
// whole text would.
void AppendToEngine(std::string& out, std::string_view gbk) {
    // ASCII shorter than this between two double-byte characters goes through the converter
    // with them: one converter call per stretch, not per character.
    constexpr std::size_t kShortAscii = 64;
    std::size_t i = 0;
    while (i < gbk.size()) {
        const std::size_t ascii = i + codepage::AsciiPrefix(gbk.substr(i));
        out.append(gbk.data() + i, ascii - i);
        if (ascii == gbk.size())
            return;
        // The stretch [ascii, end) ends with the ASCII byte after its last double-byte
        // character: the converter is then at a character's start whichever bytes it reads as
        // single (an ASCII byte after an ASCII byte starts a character in every reading).
        std::size_t end = ascii;
        std::size_t run = 0;  // ASCII bytes since the last double-byte character
        for (std::size_t j = ascii; j < gbk.size() && run < kShortAscii;) {
            if (static_cast<unsigned char>(gbk[j]) >= 0x80) {
                j = std::min(j + 2, gbk.size());
                end = std::min(j + 1, gbk.size());
                run = 0;
            } else {
                ++j;
                ++run;
            }
        }
        for (char16_t u : codepage::GbkToUtf16(gbk.substr(ascii, end - ascii))) {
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
        i = end;
    }
}

std::string ToEngine(std::string_view gbk) {
    std::string out;
    out.reserve(gbk.size());
    AppendToEngine(out, gbk);
    return out;
}

std::u16string FromEngineUnits(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; good && k <= extra; ++k) {
            auto t = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            good = (t & 0xC0) == 0x80;
            c = (c << 6) | (t & 0x3F);
        }
        if (!good || c > 0x10FFFF) {  // past Unicode a pair would name another character
            out += u'\xFFFD';
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Paths and their code are nearly always ASCII: then nothing is copied.
const std::vector<Lookup>& ToEngine(const std::vector<Lookup>& lookups,
                                    std::vector<Lookup>& converted) {
    const bool ascii = std::all_of(lookups.begin(), lookups.end(), [](const Lookup& l) {
        return codepage::IsAscii(l.test) && codepage::IsAscii(l.then) &&
               codepage::IsAscii(l.prelude) && codepage::IsAscii(l.read);
    });
    if (ascii)
        return lookups;
    converted.clear();
    converted.reserve(lookups.size());
    for (const Lookup& l : lookups)
        converted.push_back(
            {ToEngine(l.test), ToEngine(l.then), ToEngine(l.prelude), ToEngine(l.read)});
    return converted;
}

std::string ToGbk(std::string_view engineText) {
    if (codepage::IsAscii(engineText))
        return std::string(engineText);
    return codepage::Encode(FromEngineUnits(engineText), "GBK").value_or(std::string());
}

}  // namespace qelvo::platform::script
