#include "json/Statements.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/codepage/Codepage.h"

namespace qelvo::statements {

namespace {

// Appended to every read of text or JSON text: the backslash marks become backslashes again.
// (The script string '\\' is one backslash.)
const Text kMarksToBackslashes = ".replace(str_reg, '\\\\')";

// GetAllValues joins the values with this inside the engine, so that they come back in one
// answer, and cuts them here again. A bracketed date stamp: text that a value is most unlikely to
// hold (one that does is cut in two). These exact bytes are documented behaviour ("Pieces" in
// the header) and pinned by the tests: keep them.
constexpr std::u8string_view kValueSeparator = u8"[2020年7月20日20时0分0秒]";

}  // namespace

Text JsonTextCode(const Text& expression) {
    return "JSON.stringify(" + expression + ")" + kMarksToBackslashes;
}

Text PlainTextCode(const Text& expression) {
    return expression + ".toString()" + kMarksToBackslashes;
}

// Converted on first use: the conversion needs the codepage layer.
const Text& ValueSeparator() {
    static const Text separator = GbkText(kValueSeparator);
    return separator;
}

Text Index(std::int32_t index) {
    return Text(std::to_string(index));
}

std::int32_t LowBits(double value) {
    if (!std::isfinite(value))
        return 0;
    double low = std::fmod(std::trunc(value), 4294967296.0);
    if (low < 0)
        low += 4294967296.0;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

// The escaping works on characters, not bytes, so a byte that is no complete GBK character
// can never swallow an escape and let the rest of the value run as script.
Text EscapedForSingleQuotes(const Text& value) {
    const std::u16string wide = platform::codepage::GbkToUtf16(value.view());
    std::u16string escaped;
    escaped.reserve(wide.size() + 8);
    for (char16_t c : wide) {
        switch (c) {
            case u'\\':
                escaped += u"\\\\";
                break;
            case u'\'':
                escaped += u"\\'";
                break;
            case u'"':
                escaped += u"\\\"";
                break;
            case u'\r':
                escaped += u"\\r";
                break;
            case u'\n':
                escaped += u"\\n";
                break;
            default:
                escaped += c;
        }
    }
    return Text(platform::codepage::Utf16ToGbk(escaped));
}

Text Quoted(const Text& value) {
    return "'" + value + "'";
}

Text ItemTextCode(const Text& element) {
    return element + kMarksToBackslashes;
}

std::optional<Text> NumberLiteral(double number) {
    // "inf" and "nan" are no script numbers; they are refused rather than looked up as names.
    if (!std::isfinite(number))
        return std::nullopt;
    // "%.13g" of the C locale whatever LC_NUMERIC says: a comma decimal mark would make the
    // statement a comma expression that stores the integer part.
    char digits[32];
    auto written =
        std::to_chars(digits, digits + sizeof digits, number, std::chars_format::general, 13);
    return Text(std::string_view(digits, written.ptr - digits));
}

}  // namespace qelvo::statements
