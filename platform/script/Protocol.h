#pragma once
// The wire between platform/script and its child qelvo-script (internal to platform/script):
// every request and answer is encoded and decoded here, by the host and the child alike. One
// request at a time: its answers (one, or one per lookup) are all read before the next goes
// out. The layout of a message is Protocol.cpp's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Lookup.h"

namespace qelvo::platform::script::protocol {

/// Longest message body either side accepts: a longer length means a broken peer.
inline constexpr std::uint32_t kLongestBody = std::uint32_t{1} << 30;

enum class Op : std::uint8_t {
    kRun = 'R',         ///< run code in the global scope, answer its value
    kAssignJson = 'J',  ///< decode a JSON text natively into a global variable; the answer
                        ///< is a boolean: whether the variable then holds a value; then,
                        ///< when decoded, run the Lookups it carries, one answer each
    kLookups = 'L',     ///< run each Lookup, one answer each
    kLoad = 'B',        ///< load a bytecode dump and run it; only as a child's first request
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

/// A request as the child reads it; the views point into the request's body.
struct Request {
    Op op = Op::kRun;
    Want want = Want::kNothing;
    std::string_view code;        ///< kRun; kLoad: the bytecode
    std::string_view name;        ///< kAssignJson
    std::string_view json;        ///< kAssignJson
    std::vector<Lookup> lookups;  ///< kLookups, kAssignJson
};

struct Answer {
    Outcome outcome = Outcome::kOk;
    Kind kind = Kind::kUndefined;
    /// kLookups: 1 when the lookup's test held (the answer is `then`'s), else 0.
    std::uint8_t branch = 0;
    double number = 0;
    double errorNumber = 0;
    double line = 0;
    std::string text;
};

/// Whole messages, length prefix included.
[[nodiscard]] std::string EncodeRun(Want want, std::string_view code);
[[nodiscard]] std::string EncodeLoad(std::string_view bytecode);
[[nodiscard]] std::string EncodeAssignJson(std::string_view name, std::string_view json,
                                           Want want = Want::kNothing,
                                           const std::vector<Lookup>& lookups = {});
[[nodiscard]] std::string EncodeLookups(Want want, const std::vector<Lookup>& lookups);
[[nodiscard]] std::string EncodeAnswer(const Answer& answer);
/// The same requests written in place, for a long last field: Begin* gives the message up to
/// it (with room for `reserve` more bytes), the caller appends the field's bytes, and
/// EndMessage writes the length prefix.
[[nodiscard]] std::string BeginRun(Want want, std::size_t reserve);
[[nodiscard]] std::string BeginAssignJson(std::string_view name, Want want,
                                          const std::vector<Lookup>& lookups, std::size_t reserve);
void EndMessage(std::string& message);

/// A body (without its prefix) read back; nothing when it is cut short or names no known op.
[[nodiscard]] std::optional<Request> DecodeRequest(std::string_view body);
[[nodiscard]] std::optional<Answer> DecodeAnswer(std::string_view body);

/// The body length of a 4-byte prefix.
[[nodiscard]] std::uint32_t BodyLength(const unsigned char* prefix);

/// Cuts the byte stream the child writes into its messages.
class Splitter {
  public:
    enum class State { kMore, kWhole, kBroken };
    /// Takes the next piece of the stream.
    void Add(const char* p, std::size_t n) { pending_.append(p, n); }
    /// The next whole message's body into `body`: kMore when it has not all come yet,
    /// kBroken for a length past kLongestBody.
    State Next(std::string& body);
    /// Whether bytes of a message not yet taken are waiting.
    [[nodiscard]] bool empty() const { return pending_.empty(); }

  private:
    std::string pending_;
};

}  // namespace qelvo::platform::script::protocol
