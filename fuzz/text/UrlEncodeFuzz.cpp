// URL encoding of arbitrary text.
//
// Invariants: the output holds only the copied bytes (0-9 A-Z a-z ' ( ) * - . _), "+" and
// "%" with two upper-case hex digits; a copied byte is never escaped and every other byte
// always is; at most three bytes per input byte; decoding it ("+" -> space, %XX -> byte)
// gives the input back.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzInput.h"
#include "text/UrlEncode.h"

namespace {

bool Copied(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           std::string_view("'()*-._").find(static_cast<char>(c)) != std::string_view::npos;
}

int UpperHex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    const Text text(fuzz::FuzzInput(data, size).Rest());
    const Text encoded = UrlEncode(text);
    const std::string_view e = encoded.view();
    FUZZ_CHECK(e.size() <= 3 * text.size(), {"text", text.view()}, {"encoded", e});

    std::string decoded;
    for (std::size_t i = 0; i < e.size(); ++i) {
        const auto c = static_cast<unsigned char>(e[i]);
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            const int hi = i + 2 < e.size() ? UpperHex(e[i + 1]) : -1;
            const int lo = i + 2 < e.size() ? UpperHex(e[i + 2]) : -1;
            FUZZ_CHECK(hi >= 0 && lo >= 0, {"text", text.view()}, {"encoded", e});
            const auto byte = static_cast<unsigned char>(hi * 16 + lo);
            FUZZ_CHECK(!Copied(byte) && byte != ' ', {"text", text.view()}, {"encoded", e});
            decoded += static_cast<char>(byte);
            i += 2;
        } else {
            FUZZ_CHECK(Copied(c), {"text", text.view()}, {"encoded", e});
            decoded += static_cast<char>(c);
        }
    }
    FUZZ_CHECK(decoded == text.str(), {"text", text.view()}, {"encoded", e}, {"decoded", decoded});
    return 0;
}
