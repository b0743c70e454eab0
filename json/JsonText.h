#pragma once
// JSON text read and written without the script engine, for small texts whose shape the caller
// knows (a cookie editor's export, a push service's answer): starting the engine's sandboxed
// process would cost more than the reading. RFC 8259 exactly; the caller bounds the nesting.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace qelvo {

/// `text` as a JSON string, quotes included; bytes that are no UTF-8 become U+FFFD.
[[nodiscard]] std::string JsonString(std::string_view text);

/// Why a JsonTextReader stopped.
enum class JsonFault {
    kNone,
    kExpectedString,
    kOpenString,        ///< the text ends inside a string
    kControlInString,   ///< a byte below 0x20, which a string must escape
    kUnknownEscape,
    kBadUnicodeEscape,  ///< "\u" without four hex digits
    kExpectedNumber,    ///< no digit, or a leading zero
    kExpectedDigit,     ///< none after "." or "e"
    kExpectedValue,
    kExpectedColon,
    kExpectedCommaOrBrace,
    kExpectedCommaOrBracket,
    kTooDeep,
};

/// Reads JSON text a token at a time, for a caller that walks the shape it expects. Blanks
/// before a token are skipped. A read that fails returns false and records its fault where it
/// happened; only the first fault is kept.
class JsonTextReader {
  public:
    explicit JsonTextReader(std::string_view text) : s_(text) {}
    /// It reads in place: a text that would end before the reader is refused.
    template <class T>
        requires std::same_as<T, std::string>
    explicit JsonTextReader(T&&) = delete;

    /// The next byte after blanks; '\0' at the end.
    char Peek();  // skipping the blanks is a use of its own
    /// Takes `c` when it comes next; no fault when it does not.
    bool Eat(char c);
    /// Only blanks are left.
    [[nodiscard]] bool AtEnd();
    /// A string, decoded, appended to `out` as UTF-8, or checked and dropped when `out` is null.
    /// A lone surrogate escape becomes U+FFFD.
    bool String(std::string* out);
    /// A number; `literal` (if given) views it as written.
    bool Number(std::string_view* literal);
    /// true, false or null, viewed in `word`; no fault when none of them comes next.
    bool Word(std::string_view* word);
    bool Colon();
    /// Any value, checked and dropped; containers more than `maxDepth` deep are a fault.
    bool Skip(int maxDepth);
    /// Records `fault` here unless one is recorded already; false.
    bool Fail(JsonFault fault);

    [[nodiscard]] JsonFault fault() const { return fault_; }
    /// Where the first fault happened, as a byte offset.
    [[nodiscard]] std::size_t faultOffset() const { return faultAt_; }
    /// Where the reading stands, as a byte offset.
    [[nodiscard]] std::size_t offset() const { return i_; }

  private:
    bool Hex4(char32_t& code);
    bool SkipAt(int depth, int maxDepth);

    std::string_view s_;
    std::size_t i_ = 0;
    JsonFault fault_ = JsonFault::kNone;
    std::size_t faultAt_ = 0;
};

/// The value of a number literal the reader took; exponents beyond ±1000 count as 1000.
[[nodiscard]] double JsonNumberValue(std::string_view literal);

}  // namespace qelvo
