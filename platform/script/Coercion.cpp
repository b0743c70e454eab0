/*
 * Reads a string the engine gives as a number or a truth value. StringAsNumber checks the whole
 * shape by hand, then lets std::from_chars convert the unsigned part and applies the sign itself.
 * StringAsBool tries the two words and falls back to StringAsNumber; both drop the same blanks
 * first.
 */
#include "platform/script/Coercion.h"

#include <charconv>
#include <system_error>

#include "platform/codepage/Ascii.h"

namespace qelvo::platform::script {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<double> StringAsNumber(std::string_view s) {
    s = Trimmed(s);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // The conversion starts after the sign, since from_chars takes no '+'.
    std::size_t start = i;
    auto digits = [&] {
        std::size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i - from;
    };
    std::size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (digits() == 0)
            return std::nullopt;
    }
    // Trailing text, such as the x of "0x10", rejects the whole string.
    if (i != s.size())
        return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    // Past a double's range from_chars leaves value at 0, so "1e400" reads as 0.
    if (end != s.data() + s.size() && ec != std::errc::result_out_of_range)
        return std::nullopt;
    return negative ? -value : value;
}

bool StringAsBool(std::string_view s) {
    std::string_view word = Trimmed(s);
    if (codepage::EqualIgnoringAsciiCase(word, "true"))
        return true;
    if (codepage::EqualIgnoringAsciiCase(word, "false"))
        return false;
    auto number = StringAsNumber(word);
    // "2" gives true; "0.0" and text that is no number give false.
    return number && *number != 0;
}

}  // namespace qelvo::platform::script
