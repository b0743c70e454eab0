#include "platform/codepage/Utf16.h"

namespace qelvo::platform::codepage {

namespace {

constexpr char16_t kReplacement = u'\xFFFD';

bool Continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The well-formed sequences (Unicode's table 3-7): the length a lead byte opens and the range
// its second byte must fall in, which rules out overlong forms, surrogates and what lies
// beyond U+10FFFF. Length 0: the byte opens nothing.
struct Lead {
    int length;
    unsigned char low;
    unsigned char high;
};

Lead LeadOf(unsigned char byte) {
    if (byte < 0x80)
        return {1, 0, 0};
    if (byte >= 0xC2 && byte <= 0xDF)
        return {2, 0x80, 0xBF};
    if (byte == 0xE0)
        return {3, 0xA0, 0xBF};
    if (byte == 0xED)
        return {3, 0x80, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF)
        return {3, 0x80, 0xBF};
    if (byte == 0xF0)
        return {4, 0x90, 0xBF};
    if (byte == 0xF4)
        return {4, 0x80, 0x8F};
    if (byte >= 0xF1 && byte <= 0xF3)
        return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Lead lead = LeadOf(byte(i));
        if (lead.length == 1) {
            out += static_cast<char16_t>(byte(i++));
            continue;
        }
        if (lead.length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // How many bytes of the sequence are there and right.
        std::size_t good = 1;
        if (i + 1 < utf8.size() && byte(i + 1) >= lead.low && byte(i + 1) <= lead.high) {
            good = 2;
            while (good < static_cast<std::size_t>(lead.length) && i + good < utf8.size() &&
                   Continuation(byte(i + good)))
                ++good;
        }
        if (good == static_cast<std::size_t>(lead.length)) {
            char32_t c = byte(i) & (0x7F >> lead.length);
            for (std::size_t k = 1; k < good; ++k)
                c = (c << 6) | (byte(i + k) & 0x3F);
            if (c < 0x10000) {
                out += static_cast<char16_t>(c);
            } else {
                c -= 0x10000;
                out += static_cast<char16_t>(0xD800 | (c >> 10));
                out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
            }
            i += good;
        } else if (i + good == utf8.size()) {
            // A sound start that the end of the input cuts short.
            out += kReplacement;
            i += good;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

std::size_t Utf8SequenceAt(std::string_view utf8, std::size_t at, char32_t* code) {
    if (at >= utf8.size())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const Lead lead = LeadOf(byte(at));
    const auto length = static_cast<std::size_t>(lead.length);
    if (length == 0 || at + length > utf8.size())
        return 0;
    if (length > 1 && (byte(at + 1) < lead.low || byte(at + 1) > lead.high))
        return 0;
    char32_t c = length == 1 ? byte(at) : byte(at) & (0x7F >> lead.length);
    for (std::size_t k = 1; k < length; ++k) {
        if (!Continuation(byte(at + k)))
            return 0;
        c = (c << 6) | (byte(at + k) & 0x3F);
    }
    if (code)
        *code = c;
    return length;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace qelvo::platform::codepage
