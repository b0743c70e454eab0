#pragma once
// The wire between platform/script and its child process qelvo-script (internal to
// platform/script). One request, then one answer, strictly alternating, over one stream.
//
// Every message is a 4-byte little-endian body length, then the body. Inside a body, numbers
// are 8-byte doubles in the host's layout (both ends run on one machine) and texts a 4-byte
// little-endian length and their bytes.
// Texts are in the engine's own encoding: UTF-8, with each UTF-16 surrogate written on its
// own as a 3-byte sequence.
//
// Request body: op (1 byte), want (1 byte), then for kRun the code, for kAssignJson the
// variable's name (a text) followed by the JSON text (the rest of the body).
// Answer body: outcome (1 byte), kind (1 byte), number, error number, line, then one text:
// the value's string form (kOk) or the error's description (kFailed).

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qelvo::platform::script::protocol {

/// Longest message body either side accepts: a longer length means a broken peer.
inline constexpr std::uint32_t kLongestBody = std::uint32_t{1} << 30;

enum class Op : std::uint8_t {
    kRun = 'R',         ///< run code in the global scope, answer its value
    kAssignJson = 'J',  ///< decode a JSON text natively into a global variable
};

/// Which form of the value the caller reads: the child converts only what is asked for,
/// since converting an object runs its script (toString).
enum class Want : std::uint8_t { kNothing = 0, kValue = 1, kText = 2 };

enum class Outcome : std::uint8_t {
    kOk = 0,
    kFailed = 1,      ///< a script error; the answer carries it
    kNotDecoded = 2,  ///< kAssignJson only: not a JSON text the decoder may take
};

enum class Kind : std::uint8_t {
    kUndefined = 0,
    kNull = 1,
    kBoolean = 2,  ///< number is 1 or 0
    kNumber = 3,   ///< number holds it; the text its string form when kText was asked
    kString = 4,   ///< a string, or an object's string form
    kNoValue = 5,  ///< does not convert (a symbol, an object whose toString throws)
};

class Writer {
  public:
    Writer() { body_.resize(4); }
    void Byte(std::uint8_t b) { body_.push_back(static_cast<char>(b)); }
    void Number(double d) { Raw(&d, sizeof d); }
    void Length(std::uint32_t n) {
        unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                              static_cast<unsigned char>(n >> 16),
                              static_cast<unsigned char>(n >> 24)};
        Raw(b, 4);
    }
    void Text(std::string_view s) {
        Length(static_cast<std::uint32_t>(s.size()));
        Tail(s);
    }
    /// Bytes without a length: only as the last field.
    void Tail(std::string_view s) { body_.append(s); }
    /// The whole message, length prefix included.
    std::string& Finish() {
        auto n = static_cast<std::uint32_t>(body_.size() - 4);
        for (int i = 0; i < 4; ++i)
            body_[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return body_;
    }

  private:
    void Raw(const void* p, std::size_t n) { body_.append(static_cast<const char*>(p), n); }
    std::string body_;
};

/// Reads a body; every read past its end gives zeros and marks it broken.
class Reader {
  public:
    explicit Reader(std::string_view body) : rest_(body) {}
    std::uint8_t Byte() {
        std::uint8_t b = 0;
        Raw(&b, 1);
        return b;
    }
    double Number() {
        double d = 0;
        Raw(&d, sizeof d);
        return d;
    }
    std::uint32_t Length() {
        unsigned char b[4] = {};
        Raw(b, 4);
        return b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
    }
    std::string_view Text() {
        std::uint32_t n = Length();
        if (n > rest_.size()) {
            broken_ = true;
            n = static_cast<std::uint32_t>(rest_.size());
        }
        std::string_view s = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return s;
    }
    std::string_view Tail() {
        std::string_view s = rest_;
        rest_ = {};
        return s;
    }
    [[nodiscard]] bool broken() const { return broken_; }

  private:
    void Raw(void* p, std::size_t n) {
        if (rest_.size() < n) {
            broken_ = true;
            rest_ = {};
            return;
        }
        std::memcpy(p, rest_.data(), n);
        rest_.remove_prefix(n);
    }
    std::string_view rest_;
    bool broken_ = false;
};

/// The body length of a 4-byte prefix.
inline std::uint32_t BodyLength(const unsigned char* prefix) {
    return prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (std::uint32_t{prefix[3]} << 24);
}

/// Puts one answer together from the pieces the stream gives, into `body` without its prefix.
class Assembler {
  public:
    enum class State { kMore, kWhole, kBroken };
    explicit Assembler(std::string& body) : body_(body) { body_.clear(); }
    /// kBroken: a length past kLongestBody, or bytes after the message (one answer per
    /// request, nothing after it).
    State Add(const char* p, std::size_t n) {
        body_.append(p, n);
        if (total_ == 0 && body_.size() >= 4) {
            std::uint32_t length = BodyLength(reinterpret_cast<const unsigned char*>(body_.data()));
            if (length > kLongestBody)
                return State::kBroken;
            total_ = 4 + std::size_t{length};
            body_.reserve(total_);
        }
        if (total_ == 0 || body_.size() < total_)
            return State::kMore;
        if (body_.size() > total_)
            return State::kBroken;
        body_.erase(0, 4);
        return State::kWhole;
    }

  private:
    std::string& body_;
    std::size_t total_ = 0;  // prefix and body, once the prefix is in
};

}  // namespace qelvo::platform::script::protocol
