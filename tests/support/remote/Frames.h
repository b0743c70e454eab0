#pragma once
// The fixture host's protocol (see FixtureHost.cpp): a frame is a list of byte strings, sent as
// a 4-byte little-endian count, then each string as a 4-byte little-endian length and its bytes.
// A client opens one connection per fixture; the first frame names the fixture, and closing the
// connection ends it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/TestServer.h"

namespace qelvo::netfix::remote {

using Frame = std::vector<std::string>;

// Guards both ends against a garbled length: test bodies are far smaller.
inline constexpr std::uint32_t kMaxField = 256u << 20;

inline void PutLength(std::string& out, std::size_t n) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

[[nodiscard]] inline std::string Encode(const Frame& frame) {
    std::string out;
    PutLength(out, frame.size());
    for (const std::string& field : frame) {
        PutLength(out, field.size());
        out += field;
    }
    return out;
}

/// One frame read through `readExactly(char* buffer, std::size_t n) -> bool`; nullopt when the
/// connection ends or the frame is malformed.
template <typename ReadExactly>
[[nodiscard]] std::optional<Frame> ReadFrame(ReadExactly&& readExactly) {
    auto length = [&]() -> std::optional<std::uint32_t> {
        unsigned char b[4];
        if (!readExactly(reinterpret_cast<char*>(b), 4))
            return std::nullopt;
        const std::uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
        if (n > kMaxField)
            return std::nullopt;
        return n;
    };
    const auto count = length();
    if (!count || *count > 64)
        return std::nullopt;
    Frame frame;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto n = length();
        if (!n)
            return std::nullopt;
        std::string field(*n, '\0');
        if (*n > 0 && !readExactly(field.data(), *n))
            return std::nullopt;
        frame.push_back(std::move(field));
    }
    return frame;
}

/// "reply", id, then the Reply's fields.
[[nodiscard]] inline Frame ReplyFrame(const std::string& id, const Reply& r) {
    return {"reply",
            id,
            r.bytes,
            std::to_string(r.splitEvery),
            r.closeAfter ? "1" : "0",
            r.silent ? "1" : "0",
            r.trickle,
            std::to_string(r.trickleEvery.count())};
}

[[nodiscard]] inline Reply ReplyFromFrame(const Frame& f) {
    Reply r;
    if (f.size() < 8)
        return r;
    r.bytes = f[2];
    r.splitEvery = std::stoul(f[3]);
    r.closeAfter = f[4] == "1";
    r.silent = f[5] == "1";
    r.trickle = f[6];
    r.trickleEvery = std::chrono::milliseconds(std::stol(f[7]));
    return r;
}

}  // namespace qelvo::netfix::remote
