#include "json/JsonText.h"

#include <algorithm>
#include <cmath>

#include "platform/codepage/Utf16.h"

namespace qelvo {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string JsonString(std::string_view text) {
    // Through UTF-16 and back: the one rule for bytes that are no UTF-8.
    const std::string utf8 =
        platform::codepage::Utf16ToUtf8(platform::codepage::Utf8ToUtf16(text));
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

char JsonTextReader::Peek() {
    while (i_ < s_.size() && IsBlank(s_[i_]))
        ++i_;
    return i_ < s_.size() ? s_[i_] : '\0';
}

bool JsonTextReader::Eat(char c) {
    if (Peek() != c || i_ >= s_.size())
        return false;
    ++i_;
    return true;
}

bool JsonTextReader::AtEnd() {
    Peek();
    return i_ == s_.size();
}

bool JsonTextReader::Fail(JsonFault fault) {
    if (fault_ == JsonFault::kNone) {
        fault_ = fault;
        faultAt_ = i_;
    }
    return false;
}

bool JsonTextReader::Hex4(char32_t& code) {
    for (int k = 0; k < 4; ++k) {
        if (i_ >= s_.size())
            return Fail(JsonFault::kOpenString);
        const char h = s_[i_++];
        const int digit = IsDigit(h)             ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            --i_;  // told at the byte that is no hex digit
            return Fail(JsonFault::kBadUnicodeEscape);
        }
        code = code * 16 + static_cast<char32_t>(digit);
    }
    return true;
}

bool JsonTextReader::String(std::string* out) {
    if (!Eat('"'))
        return Fail(JsonFault::kExpectedString);
    for (;;) {
        if (i_ >= s_.size())
            return Fail(JsonFault::kOpenString);
        const char c = s_[i_++];
        if (c == '"')
            return true;
        if (static_cast<unsigned char>(c) < 0x20) {
            --i_;  // told at the byte itself
            return Fail(JsonFault::kControlInString);
        }
        if (c != '\\') {
            if (out)
                *out += c;
            continue;
        }
        if (i_ >= s_.size())
            return Fail(JsonFault::kOpenString);
        const char e = s_[i_++];
        constexpr std::string_view kFrom = "\"\\/bfnrt";
        constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
        if (const std::size_t k = kFrom.find(e); k != std::string_view::npos) {
            if (out)
                *out += kTo[k];
            continue;
        }
        if (e != 'u') {
            i_ -= 2;  // told at its backslash
            return Fail(JsonFault::kUnknownEscape);
        }
        char32_t code = 0;
        if (!Hex4(code))
            return false;
        // A surrogate pair is one character; a lone half is U+FFFD (AppendUtf8's rule).
        if (code >= 0xD800 && code <= 0xDBFF && s_.substr(i_).starts_with("\\u")) {
            const std::size_t at = i_;
            i_ += 2;
            char32_t low = 0;
            if (!Hex4(low))
                return false;
            if (low >= 0xDC00 && low <= 0xDFFF)
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
                i_ = at;
        }
        if (out)
            platform::codepage::AppendUtf8(*out, code);
    }
}

bool JsonTextReader::Number(std::string_view* literal) {
    Peek();
    const std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-')
        ++i_;
    const std::size_t whole = i_;
    while (i_ < s_.size() && IsDigit(s_[i_]))
        ++i_;
    if (i_ == whole || (s_[whole] == '0' && i_ - whole > 1)) {
        i_ = start;
        return Fail(JsonFault::kExpectedNumber);
    }
    // A fraction, then an exponent, each with at least one digit.
    for (const std::string_view marks : {".", "eE"}) {
        if (i_ >= s_.size() || marks.find(s_[i_]) == std::string_view::npos)
            continue;
        ++i_;
        if (marks != "." && i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        const std::size_t digits = i_;
        while (i_ < s_.size() && IsDigit(s_[i_]))
            ++i_;
        if (i_ == digits)
            return Fail(JsonFault::kExpectedDigit);
    }
    if (literal)
        *literal = s_.substr(start, i_ - start);
    return true;
}

bool JsonTextReader::Word(std::string_view* word) {
    Peek();
    for (const std::string_view w : {"true", "false", "null"}) {
        if (s_.substr(i_).starts_with(w)) {
            if (word)
                *word = s_.substr(i_, w.size());
            i_ += w.size();
            return true;
        }
    }
    return false;
}

bool JsonTextReader::Colon() {
    return Eat(':') || Fail(JsonFault::kExpectedColon);
}

bool JsonTextReader::Skip(int maxDepth) {
    return SkipAt(0, maxDepth);
}

bool JsonTextReader::SkipAt(int depth, int maxDepth) {
    const char c = Peek();
    if (c == '"')
        return String(nullptr);
    if (c == '{' || c == '[') {
        if (depth >= maxDepth)
            return Fail(JsonFault::kTooDeep);
        const char close = c == '{' ? '}' : ']';
        ++i_;
        if (Eat(close))
            return true;
        do {
            if (c == '{' && !(String(nullptr) && Colon()))
                return false;
            if (!SkipAt(depth + 1, maxDepth))
                return false;
        } while (Eat(','));
        return Eat(close) || Fail(c == '{' ? JsonFault::kExpectedCommaOrBrace
                                           : JsonFault::kExpectedCommaOrBracket);
    }
    if (c == '-' || IsDigit(c))
        return Number(nullptr);
    return Word(nullptr) || Fail(JsonFault::kExpectedValue);
}

double JsonNumberValue(std::string_view literal) {
    // By hand rather than strtod, whose decimal point is the locale's.
    std::size_t i = 0;
    const bool negative = i < literal.size() && literal[i] == '-';
    if (negative)
        ++i;
    double value = 0;
    for (; i < literal.size() && IsDigit(literal[i]); ++i)
        value = value * 10 + (literal[i] - '0');
    if (i < literal.size() && literal[i] == '.') {
        double scale = 0.1;
        for (++i; i < literal.size() && IsDigit(literal[i]); ++i, scale /= 10)
            value += (literal[i] - '0') * scale;
    }
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        bool down = false;
        if (i < literal.size() && (literal[i] == '+' || literal[i] == '-'))
            down = literal[i++] == '-';
        int exponent = 0;
        for (; i < literal.size() && IsDigit(literal[i]); ++i)
            exponent = std::min(exponent * 10 + (literal[i] - '0'), 1000);
        value *= std::pow(10.0, down ? -exponent : exponent);
    }
    return negative ? -value : value;
}

}  // namespace qelvo
