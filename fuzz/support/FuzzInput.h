#pragma once
// Shared by the fuzz targets: one input read as flag bytes and NUL-separated fields, and the
// check that turns a broken invariant into a crash libFuzzer records with its input.
//
// NUL separates fields because a Text can never hold one: cutting there loses nothing a Text
// could carry, and the dictionaries can name the separator.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace qelvo::fuzz {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}

    /// The next byte; 0 once the input is used up.
    std::uint8_t Byte() {
        if (rest_.empty())
            return 0;
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    /// The bytes up to the next NUL (consumed, not returned), or all that is left.
    std::string_view Field() {
        const std::size_t nul = rest_.find('\0');
        const std::string_view field = rest_.substr(0, nul);
        rest_.remove_prefix(nul == std::string_view::npos ? rest_.size() : nul + 1);
        return field;
    }

    [[nodiscard]] bool Empty() const { return rest_.empty(); }

    /// Everything not read yet, NUL bytes included.
    std::string_view Rest() {
        const std::string_view rest = rest_;
        rest_ = {};
        return rest;
    }

  private:
    std::string_view rest_;
};

/// `bytes` as a C string literal body: printable ASCII as is, everything else as \xNN.
inline std::string Escaped(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

using Shown = std::pair<const char*, std::string_view>;

/// Reports a broken invariant with the values that show it, then aborts so that libFuzzer
/// keeps the input.
[[noreturn]] inline void Fail(const char* invariant, std::initializer_list<Shown> values) {
    std::fprintf(stderr, "\n== invariant broken: %s\n", invariant);
    for (const Shown& v : values)
        std::fprintf(stderr, "   %s = \"%s\"\n", v.first, Escaped(v.second).c_str());
    std::abort();
}

}  // namespace qelvo::fuzz

/// Checks an invariant; the optional pairs {"name", bytes} are printed when it breaks.
#define FUZZ_CHECK(condition, ...)                          \
    do {                                                    \
        if (!(condition))                                   \
            ::qelvo::fuzz::Fail(#condition, {__VA_ARGS__}); \
    } while (false)
