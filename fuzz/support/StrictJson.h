#pragma once
// A small strict JSON reader for the fuzz targets' checks, independent of the program's own
// JSON handling: whole text, one value, RFC 8259 grammar, no extensions (no comments, single
// quotes, trailing commas, bare control bytes, leading zeros, NaN). One difference: bytes of
// 0x80 and above stand for themselves inside strings, since the texts checked are GBK, not
// UTF-8.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvo::fuzz {

/// Members of a top-level object whose values are strings, in text order, duplicates kept;
/// nullopt when the text is not valid JSON or not such an object.
using StringMembers = std::vector<std::pair<std::string, std::string>>;

class StrictJson {
  public:
    [[nodiscard]] static std::optional<StringMembers> FlatObject(std::string_view text) {
        StrictJson reader(text);
        StringMembers members;
        if (!reader.Object(&members))
            return std::nullopt;
        reader.Blanks();
        if (!reader.AtEnd())
            return std::nullopt;
        return members;
    }

    /// True when `text` is one valid JSON value (any kind), blanks around it allowed.
    [[nodiscard]] static bool Valid(std::string_view text) {
        StrictJson reader(text);
        reader.Blanks();
        if (!reader.Value(nullptr, 0))
            return false;
        reader.Blanks();
        return reader.AtEnd();
    }

  private:
    static constexpr int kMaxDepth = 200;  // deeper nesting is refused, not recursed into

    explicit StrictJson(std::string_view text) : s_(text) {}

    [[nodiscard]] bool AtEnd() const { return i_ == s_.size(); }
    [[nodiscard]] int Peek() const {
        return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1;
    }
    bool Eat(char c) {
        if (Peek() != static_cast<unsigned char>(c))
            return false;
        ++i_;
        return true;
    }
    void Blanks() {
        while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')
            ++i_;
    }
    bool Literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }

    // A value; when `out` is given the value must be a string, stored there.
    bool Value(std::string* out, int depth) {
        if (depth > kMaxDepth)
            return false;
        const int c = Peek();
        if (c == '"')
            return String(out);
        if (out != nullptr)
            return false;
        if (c == '{')
            return Object(nullptr, depth + 1);
        if (c == '[')
            return Array(depth + 1);
        if (c == '-' || (c >= '0' && c <= '9'))
            return Number();
        return Literal("true") || Literal("false") || Literal("null");
    }

    // An object; with `members`, every member value must be a string.
    bool Object(StringMembers* members, int depth = 1) {
        Blanks();
        if (!Eat('{'))
            return false;
        Blanks();
        if (Eat('}'))
            return true;
        do {
            Blanks();
            std::string name, value;
            if (!String(&name))
                return false;
            Blanks();
            if (!Eat(':'))
                return false;
            Blanks();
            if (!Value(members != nullptr ? &value : nullptr, depth))
                return false;
            if (members != nullptr)
                members->emplace_back(std::move(name), std::move(value));
            Blanks();
        } while (Eat(','));
        return Eat('}');
    }

    bool Array(int depth) {
        if (!Eat('['))
            return false;
        Blanks();
        if (Eat(']'))
            return true;
        do {
            Blanks();
            if (!Value(nullptr, depth))
                return false;
            Blanks();
        } while (Eat(','));
        return Eat(']');
    }

    bool Digits() {
        const std::size_t from = i_;
        while (Peek() >= '0' && Peek() <= '9')
            ++i_;
        return i_ > from;
    }

    bool Number() {
        Eat('-');
        if (Eat('0')) {
            if (Peek() >= '0' && Peek() <= '9')
                return false;
        } else if (!Digits()) {
            return false;
        }
        if (Eat('.') && !Digits())
            return false;
        if (Eat('e') || Eat('E')) {
            if (!Eat('+'))
                Eat('-');
            return Digits();
        }
        return true;
    }

    static int Hex(int c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A string; its content (escapes decoded, \u as UTF-8) goes to `out` when given.
    bool String(std::string* out) {
        if (!Eat('"'))
            return false;
        std::string content;
        for (;;) {
            const int c = Peek();
            if (c < 0x20)  // the end of the text (-1) or a bare control byte
                return false;
            ++i_;
            if (c == '"')
                break;
            if (c != '\\') {
                content += static_cast<char>(c);
                continue;
            }
            const int e = Peek();
            ++i_;
            static constexpr std::string_view kEscaped = "\"\\/bfnrt";
            static constexpr std::string_view kMeant = "\"\\/\b\f\n\r\t";
            if (const std::size_t k = kEscaped.find(static_cast<char>(e));
                e >= 0 && k != kEscaped.npos) {
                content += kMeant[k];
                continue;
            }
            if (e != 'u')
                return false;
            unsigned code = 0;
            for (int k = 0; k < 4; ++k) {
                const int h = Hex(Peek());
                if (h < 0)
                    return false;
                code = code * 16 + static_cast<unsigned>(h);
                ++i_;
            }
            AppendUtf8(content, code);
        }
        if (out != nullptr)
            *out = std::move(content);
        return true;
    }

    // Surrogates are written as they come (the checks compare bytes, not characters).
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace qelvo::fuzz
