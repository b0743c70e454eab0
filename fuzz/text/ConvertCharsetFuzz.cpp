// Charset conversion of arbitrary bytes between every pair of supported charsets.
//
// Input: a "from" byte and a "to" byte (each picks a charset name, the empty default name and
// an unknown one included), a start byte, a mode byte (bit 0: map the bytes into the GBK
// ranges first, so that valid GBK text is common), then the bytes to convert.
//
// Invariants:
// - nothing stops early: with an ASCII sentinel after the input (in the source charset's own
//   form, after padding UTF-16 to whole units), the output always ends with the sentinel;
// - an unknown charset name gives empty output; empty input gives empty output;
// - a start position reads the full output from there (empty when outside it);
// - valid GBK -> UTF-8 -> GBK gives the bytes back, and Utf8FromGbk agrees with the
//   GBK -> UTF-8 conversion.

#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/support/FuzzInput.h"
#include "text/ConvertCharset.h"

namespace qelvo::fuzz {
namespace {

constexpr const char* kCharsets[] = {
    "",         "UTF-8",       "GBK",      "gb2312",     "GB18030",      "BIG5",      "Unicode",
    "utf-16be", "UnicodeFFFE", "us-ascii", "iso-8859-1", "Windows-1252", "x-unknown",
};
constexpr std::size_t kCharsetCount = sizeof kCharsets / sizeof kCharsets[0];
constexpr std::string_view kSentinel = "\nEND\n";

enum class Form { kBytes, kUtf16Le, kUtf16Be };

Form FormOf(std::string_view name) {
    if (name == "Unicode")
        return Form::kUtf16Le;
    if (name == "utf-16be" || name == "UnicodeFFFE")
        return Form::kUtf16Be;
    return Form::kBytes;
}

// ASCII text in a charset's own form.
std::string Encoded(std::string_view ascii, Form form) {
    std::string out;
    for (char c : ascii) {
        if (form == Form::kUtf16Be)
            out += '\0';
        out += c;
        if (form == Form::kUtf16Le)
            out += '\0';
    }
    return out;
}

// Bytes made into lead/trail pairs of the GBK ranges (81-FE, then 40-FE without 7F); ASCII
// stays, NUL becomes "a".
std::string GbkShaped(std::string_view bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += b == 0 ? 'a' : static_cast<char>(b);
            continue;
        }
        const auto t = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[++i]) : 0x41;
        int trail = 0x40 + t % 0xBE;
        if (trail >= 0x7F)
            ++trail;
        out += static_cast<char>(0x81 + b % 0x7E);
        out += static_cast<char>(trail);
    }
    return out;
}

// True when GBK decoding met no byte it could not read (GBK has no U+FFFD of its own).
bool IsValidGbk(std::string_view bytes) {
    const Bytes wide = ConvertCharset(Bytes(bytes), "GBK", "Unicode");
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
        if (wide.view().substr(i, 2) == std::string_view("\xFD\xFF", 2))
            return false;
    }
    return true;
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    using namespace qelvo::fuzz;
    FuzzInput in(data, size);
    const std::string_view fromName = kCharsets[in.Byte() % kCharsetCount];
    const std::string_view toName = kCharsets[in.Byte() % kCharsetCount];
    const int start = static_cast<std::int8_t>(in.Byte());
    const std::uint8_t mode = in.Byte();
    std::string input(in.Rest());
    if (mode & 1)
        input = GbkShaped(input);
    const Text from(fromName), to(toName);

    const Bytes full = ConvertCharset(Bytes(input), from, to);
    const bool unknown = fromName == "x-unknown" || toName == "x-unknown";
    if (unknown || input.empty())
        FUZZ_CHECK(full.empty(), {"from", fromName}, {"to", toName}, {"output", full.view()});

    const Bytes part = ConvertCharset(Bytes(input), from, to, start);
    const std::string_view want = start >= 0 && static_cast<std::size_t>(start) < full.size()
                                      ? full.view().substr(static_cast<std::size_t>(start))
                                      : std::string_view();
    FUZZ_CHECK(part.view() == want, {"input", input}, {"from", fromName}, {"to", toName},
               {"start", std::to_string(start)}, {"part", part.view()});

    if (!unknown) {
        const Form fromForm = FormOf(fromName);
        std::string marked = input;
        if (fromForm != Form::kBytes && marked.size() % 2 != 0)
            marked += '\0';
        marked += Encoded(kSentinel, fromForm);
        const Bytes out = ConvertCharset(Bytes(marked), from, to);
        FUZZ_CHECK(out.view().ends_with(Encoded(kSentinel, FormOf(toName))), {"input", marked},
                   {"from", fromName}, {"to", toName}, {"output", out.view()});
    }

    if (IsValidGbk(input)) {
        const Bytes utf8 = ConvertCharset(Bytes(input), "GBK", "UTF-8");
        const Bytes back = ConvertCharset(utf8, "UTF-8", "GBK");
        FUZZ_CHECK(back.view() == input, {"gbk", input}, {"utf8", utf8.view()},
                   {"back", back.view()});
        if (input.find('\0') == std::string::npos)
            FUZZ_CHECK(Utf8FromGbk(Text(input)).view() == utf8.view(), {"gbk", input},
                       {"utf8", utf8.view()});
    }
    return 0;
}
