// Character-set conversion over the system's MultiByteToWideChar / WideCharToMultiByte.
//
// The system calls either convert a whole text or fail (or, encoding, put a default character
// in); they do not say where. So each direction converts the whole text in one call first and,
// only when that fails, goes again one character at a time, which keeps the error policy of
// Codepage.h exact. UTF-16, US-ASCII and ISO-8859-1 are done here: they are plain arithmetic,
// and the system's forms of the last two map bytes and characters by best fit.

#include "platform/codepage/Codepage.h"
#include "platform/codepage/Shared.h"

#include <windows.h>

#include <array>
#include <utility>

namespace qelvo::platform::codepage {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr char16_t kByteOrderMark = u'\uFEFF';

enum class Kind { kCodePage, kUtf16Le, kUtf16Be, kAscii, kLatin1 };

// How this build converts one charset.
struct Target {
    Kind kind;
    UINT codePage = 0;  // kCodePage only
    int maxBytes = 1;   // longest byte sequence of one character
};

constexpr UINT kGb18030 = 54936;

std::optional<Target> Find(std::string_view name) {
    static constexpr std::pair<Charset, Target> kTargets[] = {
        {Charset::kUtf8, {Kind::kCodePage, CP_UTF8, 4}},
        {Charset::kGbk, {Kind::kCodePage, 936, 2}},
        {Charset::kGb18030, {Kind::kCodePage, kGb18030, 4}},
        {Charset::kBig5, {Kind::kCodePage, 950, 2}},
        {Charset::kWindows1252, {Kind::kCodePage, 1252, 1}},
        {Charset::kUtf16Le, {Kind::kUtf16Le}},
        {Charset::kUtf16Be, {Kind::kUtf16Be}},
        {Charset::kAscii, {Kind::kAscii}},
        {Charset::kLatin1, {Kind::kLatin1}},
    };
    const std::optional<Charset> charset = CharsetNamed(name);
    for (const auto& [known, target] : kTargets) {
        if (charset != known)
            continue;
        // Not every system has every code page (Wine has no GB18030): then the name is unknown.
        if (target.kind == Kind::kCodePage && !IsValidCodePage(target.codePage))
            return std::nullopt;
        return target;
    }
    return std::nullopt;
}

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// --- decoding ---------------------------------------------------------------------------

int ToWide(UINT codePage, const char* bytes, int size, wchar_t* out, int room) {
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, out, room);
}

// Whether `tail` (shorter than one whole character) could begin a character: then it is an
// incomplete sequence at the end of the input rather than bad bytes.
bool BeginsCharacter(UINT codePage, std::string_view tail) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(tail[i]); };
    if (codePage != CP_UTF8)
        return tail.size() == 1 && IsDBCSLeadByteEx(codePage, b(0));
    const unsigned char lead = b(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (tail.size() >= length)
        return false;
    for (std::size_t i = 1; i < tail.size(); ++i) {
        const unsigned char lo = i == 1 ? low : 0x80;
        const unsigned char hi = i == 1 ? high : 0xBF;
        if (b(i) < lo || b(i) > hi)
            return false;
    }
    return true;
}

// One character at a time: the shortest prefix that converts is the character; a byte that
// starts none is one U+FFFD, and decoding goes on after it.
void DecodeSlowly(const Target& target, std::string_view bytes, std::u16string& out) {
    std::array<wchar_t, 4> units;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t left = bytes.size() - at;
        int converted = 0;
        std::size_t length = 1;
        for (; length <= std::min<std::size_t>(target.maxBytes, left); ++length) {
            converted = ToWide(target.codePage, bytes.data() + at, static_cast<int>(length),
                               units.data(), static_cast<int>(units.size()));
            if (converted > 0)
                break;
        }
        if (converted > 0) {
            out.append(units.data(), units.data() + converted);
            at += length;
            continue;
        }
        out.push_back(kReplacement);
        if (BeginsCharacter(target.codePage, bytes.substr(at)))
            return;
        ++at;
    }
}

void DecodeCodePage(const Target& target, std::string_view bytes, std::u16string& out) {
    if (bytes.empty())
        return;
    const int size = static_cast<int>(bytes.size());
    const int needed = ToWide(target.codePage, bytes.data(), size, nullptr, 0);
    if (needed > 0) {
        out.resize(static_cast<std::size_t>(needed));
        ToWide(target.codePage, bytes.data(), size, reinterpret_cast<wchar_t*>(out.data()), needed);
        return;
    }
    DecodeSlowly(target, bytes, out);
}

void DecodeUtf16(std::string_view bytes, bool bigEndian, std::u16string& out) {
    const auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(2 * i);
        if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(unit(2 * i + 2))) {
            out.push_back(u);
            out.push_back(unit(2 * ++i));
        } else if (IsHighSurrogate(u) && i + 1 == units) {
            out.push_back(kReplacement);  // a pair cut by the end, odd byte and all: one mark
            return;
        } else {
            out.push_back(IsHighSurrogate(u) || IsLowSurrogate(u) ? kReplacement : u);
        }
    }
    if (bytes.size() % 2 != 0)
        out.push_back(kReplacement);
}

// --- encoding ---------------------------------------------------------------------------

int ToBytes(UINT codePage, const char16_t* text, int size, char* out, int room, BOOL* usedDefault) {
    // UTF-8 takes neither a default character nor best-fit flags; it fails on a lone surrogate.
    if (codePage == CP_UTF8) {
        return WideCharToMultiByte(codePage, WC_ERR_INVALID_CHARS,
                                   reinterpret_cast<const wchar_t*>(text), size, out, room, nullptr,
                                   nullptr);
    }
    return WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS,
                               reinterpret_cast<const wchar_t*>(text), size, out, room, "?",
                               usedDefault);
}

// The length in units of the character at `at`: 2 for a whole surrogate pair, else 1.
std::size_t CharacterUnits(std::u16string_view text, std::size_t at) {
    return IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1]) ? 2
                                                                                             : 1;
}

void EncodeCodePage(UINT codePage, std::u16string_view text, std::string& out) {
    if (text.empty())
        return;
    BOOL usedDefault = FALSE;
    const int size = static_cast<int>(text.size());
    const int needed = ToBytes(codePage, text.data(), size, nullptr, 0, &usedDefault);
    if (needed > 0 && !usedDefault) {
        out.resize(static_cast<std::size_t>(needed));
        ToBytes(codePage, text.data(), size, out.data(), needed, &usedDefault);
        return;
    }
    // Some character has no form here: each one becomes a single "?", a surrogate pair too.
    std::array<char, 8> bytes;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t units = CharacterUnits(text, at);
        usedDefault = FALSE;
        const int written = ToBytes(codePage, text.data() + at, static_cast<int>(units),
                                    bytes.data(), static_cast<int>(bytes.size()), &usedDefault);
        if (written > 0 && !usedDefault)
            out.append(bytes.data(), static_cast<std::size_t>(written));
        else
            out.push_back('?');
        at += units;
    }
}

void EncodeUtf16(std::u16string_view text, bool bigEndian, std::string& out) {
    const auto put = [&](char16_t u) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t units = CharacterUnits(text, at);
        if (units == 1 && (IsHighSurrogate(text[at]) || IsLowSurrogate(text[at]))) {
            put(u'?');
        } else {
            for (std::size_t i = 0; i < units; ++i)
                put(text[at + i]);
        }
        at += units;
    }
}

void EncodeSingleByte(std::u16string_view text, char16_t limit, std::string& out) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t units = CharacterUnits(text, at);
        out.push_back(units == 1 && text[at] < limit ? static_cast<char>(text[at]) : '?');
        at += units;
    }
}

}  // namespace

std::optional<std::u16string> Decode(std::string_view bytes, std::string_view charset) {
    const auto found = Find(charset);
    if (!found)
        return std::nullopt;
    std::u16string out;
    switch (found->kind) {
        case Kind::kCodePage:
            DecodeCodePage(*found, bytes, out);
            break;
        case Kind::kUtf16Le:
        case Kind::kUtf16Be:
            DecodeUtf16(bytes, found->kind == Kind::kUtf16Be, out);
            break;
        case Kind::kAscii:
        case Kind::kLatin1:
            for (const char c : bytes) {
                const auto b = static_cast<unsigned char>(c);
                out.push_back(found->kind == Kind::kAscii && b >= 0x80 ? kReplacement : b);
            }
            break;
    }
    const bool unicode = found->kind == Kind::kUtf16Le || found->kind == Kind::kUtf16Be ||
                         (found->kind == Kind::kCodePage && found->codePage == CP_UTF8);
    if (unicode && !out.empty() && out.front() == kByteOrderMark)
        out.erase(0, 1);
    return out;
}

std::optional<std::string> Encode(std::u16string_view text, std::string_view charset) {
    const auto found = Find(charset);
    if (!found)
        return std::nullopt;
    std::string out;
    switch (found->kind) {
        case Kind::kCodePage:
            EncodeCodePage(found->codePage, text, out);
            break;
        case Kind::kUtf16Le:
        case Kind::kUtf16Be:
            EncodeUtf16(text, found->kind == Kind::kUtf16Be, out);
            break;
        case Kind::kAscii:
            EncodeSingleByte(text, 0x80, out);
            break;
        case Kind::kLatin1:
            EncodeSingleByte(text, 0x100, out);
            break;
    }
    return out;
}

}  // namespace qelvo::platform::codepage
