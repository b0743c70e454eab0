#include "text/Base64.h"

#include <string>

namespace qelvo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

Text Base64(const Bytes& bytes) {
    const std::string_view in = bytes.view();
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= in.size(); i += 3) {
        const unsigned group = static_cast<unsigned char>(in[i]) << 16 |
                               static_cast<unsigned char>(in[i + 1]) << 8 |
                               static_cast<unsigned char>(in[i + 2]);
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    const std::size_t left = in.size() - i;  // 0, 1 or 2 bytes, padded to four characters
    if (left > 0) {
        unsigned group = static_cast<unsigned char>(in[i]) << 16;
        if (left == 2)
            group |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += left == 2 ? kAlphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return Text(std::move(out));
}

}  // namespace qelvo
