#include "platform/codepage/Charsets.h"

#include "platform/codepage/Ascii.h"
#include "platform/codepage/Codepage.h"

#include <utility>

namespace qelvo::platform::codepage {

std::optional<Charset> CharsetNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Charset> kNames[] = {
        {"utf-8", Charset::kUtf8},
        {"utf8", Charset::kUtf8},
        {"gbk", Charset::kGbk},
        {"cp936", Charset::kGbk},
        {"gb2312", Charset::kGbk},
        {"x-gbk", Charset::kGbk},
        {"gb18030", Charset::kGb18030},
        {"big5", Charset::kBig5},
        {"windows-1252", Charset::kWindows1252},
        {"unicode", Charset::kUtf16Le},
        {"utf-16", Charset::kUtf16Le},
        {"utf-16le", Charset::kUtf16Le},
        {"unicodefffe", Charset::kUtf16Be},
        {"utf-16be", Charset::kUtf16Be},
        {"us-ascii", Charset::kAscii},
        {"ascii", Charset::kAscii},
        {"iso-8859-1", Charset::kLatin1},
        {"latin1", Charset::kLatin1},
    };
    for (const auto& [known, charset] : kNames) {
        if (EqualIgnoringAsciiCase(known, name))
            return charset;
    }
    return std::nullopt;
}

bool Gb18030CouldBegin(std::string_view tail) {
    const auto in = [&](std::size_t i, unsigned char low, unsigned char high) {
        const auto b = static_cast<unsigned char>(tail[i]);
        return b >= low && b <= high;
    };
    if (tail.empty() || tail.size() > 3 || !in(0, 0x81, 0xFE))
        return false;
    return (tail.size() < 2 || in(1, 0x30, 0x39)) && (tail.size() < 3 || in(2, 0x81, 0xFE));
}

void DropLeadingByteOrderMark(Charset charset, std::u16string& text) {
    const bool unicode =
        charset == Charset::kUtf8 || charset == Charset::kUtf16Le || charset == Charset::kUtf16Be;
    if (unicode && !text.empty() && text.front() == kByteOrderMark)
        text.erase(0, 1);
}

std::u16string GbkToUtf16(std::string_view gbk) {
    if (IsAscii(gbk))
        return std::u16string(gbk.begin(), gbk.end());
    return Decode(gbk, "GBK").value_or(std::u16string());
}

std::string Utf16ToGbk(std::u16string_view text) {
    if (IsAscii(text))
        return std::string(text.begin(), text.end());
    return Encode(text, "GBK").value_or(std::string());
}

std::optional<std::string> Convert(std::string_view bytes, std::string_view from,
                                   std::string_view to) {
    auto wide = Decode(bytes, from);
    if (!wide)
        return std::nullopt;
    return Encode(*wide, to);
}

}  // namespace qelvo::platform::codepage
