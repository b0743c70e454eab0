// The host sends one request, then reads its answers: one for kRun, one per lookup for
// kLookups, and for kAssignJson one, followed by one per lookup it carries when the text was
// decoded (outcome kOk). Only then does the next request go out. The child may write a
// request's answers together (child/ChildSystem.h's Send): the host reads each within a budget
// of its own all the same.
//
// Every message is a 4-byte little-endian body length, then the body. Inside a body, numbers
// are 8-byte doubles in the host's layout (both ends run on one machine) and texts a 4-byte
// little-endian length and their bytes.
// Texts are in the engine's own encoding: UTF-8, with each UTF-16 surrogate written on its
// own as a 3-byte sequence.
//
// Request body: op (1 byte), want (1 byte), then for kRun the code and for kLoad the bytecode
// (the rest of the body); for kLookups the lookups: their number (a length) and each one's
// four texts in the order of Lookup; for kAssignJson the variable's name (a text), the lookups
// to run after the decoding, and the JSON text (the rest). `want` is the lookups' form.
// Answer body: outcome (1 byte), kind (1 byte), branch (1 byte), number, error number, line,
// then one text: the value's string form (kOk) or the error's description (kFailed).

#include "platform/script/Protocol.h"

#include <cstring>

namespace qelvo::platform::script::protocol {

namespace {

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
    void Lookups(const std::vector<Lookup>& lookups) {
        Length(static_cast<std::uint32_t>(lookups.size()));
        for (const Lookup& l : lookups) {
            for (const std::string* s : {&l.test, &l.then, &l.prelude, &l.read})
                Text(*s);
        }
    }
    /// Bytes without a length: only as the last field.
    void Tail(std::string_view s) { body_.append(s); }
    /// Room for `n` more bytes.
    void Reserve(std::size_t n) { body_.reserve(body_.size() + n); }
    /// The whole message, length prefix included.
    std::string Finish() {
        EndMessage(body_);
        return std::move(body_);
    }
    /// The message so far, its length prefix still to be written.
    std::string Open() { return std::move(body_); }

  private:
    void Raw(const void* p, std::size_t n) { body_.append(static_cast<const char*>(p), n); }
    std::string body_;
};

// Reads a body; every read past its end gives zeros and marks it broken.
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
        return BodyLength(b);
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
    /// The lookups into `lookups`; false for a count their bytes cannot hold (each takes at
    /// least its four lengths), which is a broken peer.
    bool Lookups(std::vector<Lookup>& lookups) {
        std::uint32_t n = Length();
        if (n > rest_.size() / 16)
            return false;
        lookups.resize(n);
        for (Lookup& l : lookups) {
            for (std::string* s : {&l.test, &l.then, &l.prelude, &l.read})
                *s = Text();
        }
        return true;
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

Writer Start(Op op, Want want) {
    Writer w;
    w.Byte(static_cast<std::uint8_t>(op));
    w.Byte(static_cast<std::uint8_t>(want));
    return w;
}

}  // namespace

std::uint32_t BodyLength(const unsigned char* prefix) {
    return prefix[0] | (prefix[1] << 8) | (prefix[2] << 16) | (std::uint32_t{prefix[3]} << 24);
}

void EndMessage(std::string& message) {
    auto n = static_cast<std::uint32_t>(message.size() - 4);
    for (int i = 0; i < 4; ++i)
        message[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
}

std::string BeginRun(Want want, std::size_t reserve) {
    Writer w = Start(Op::kRun, want);
    w.Reserve(reserve);
    return w.Open();
}

std::string BeginAssignJson(std::string_view name, Want want, const std::vector<Lookup>& lookups,
                            std::size_t reserve) {
    Writer w = Start(Op::kAssignJson, want);
    w.Text(name);
    w.Lookups(lookups);
    w.Reserve(reserve);
    return w.Open();
}

std::string EncodeRun(Want want, std::string_view code) {
    Writer w = Start(Op::kRun, want);
    w.Reserve(code.size());
    w.Tail(code);
    return w.Finish();
}

std::string EncodeLoad(std::string_view bytecode) {
    Writer w = Start(Op::kLoad, Want::kNothing);
    w.Reserve(bytecode.size());
    w.Tail(bytecode);
    return w.Finish();
}

std::string EncodeAssignJson(std::string_view name, std::string_view json, Want want,
                             const std::vector<Lookup>& lookups) {
    std::string message = BeginAssignJson(name, want, lookups, json.size());
    message.append(json);
    EndMessage(message);
    return message;
}

std::string EncodeLookups(Want want, const std::vector<Lookup>& lookups) {
    Writer w = Start(Op::kLookups, want);
    w.Lookups(lookups);
    return w.Finish();
}

std::string EncodeAnswer(const Answer& answer) {
    Writer w;
    w.Reserve(31 + answer.text.size());
    w.Byte(static_cast<std::uint8_t>(answer.outcome));
    w.Byte(static_cast<std::uint8_t>(answer.kind));
    w.Byte(answer.branch);
    w.Number(answer.number);
    w.Number(answer.errorNumber);
    w.Number(answer.line);
    w.Text(answer.text);
    return w.Finish();
}

std::optional<Request> DecodeRequest(std::string_view body) {
    Reader in(body);
    Request request;
    request.op = static_cast<Op>(in.Byte());
    request.want = static_cast<Want>(in.Byte());
    switch (request.op) {
        case Op::kRun:
        case Op::kLoad:
            request.code = in.Tail();
            break;
        case Op::kAssignJson:
            request.name = in.Text();
            if (!in.Lookups(request.lookups))
                return std::nullopt;
            request.json = in.Tail();
            break;
        case Op::kLookups:
            if (!in.Lookups(request.lookups))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    if (in.broken())
        return std::nullopt;
    return request;
}

std::optional<Answer> DecodeAnswer(std::string_view body) {
    Reader in(body);
    Answer answer;
    answer.outcome = static_cast<Outcome>(in.Byte());
    answer.kind = static_cast<Kind>(in.Byte());
    answer.branch = in.Byte();
    answer.number = in.Number();
    answer.errorNumber = in.Number();
    answer.line = in.Number();
    answer.text = in.Text();
    if (in.broken())
        return std::nullopt;
    return answer;
}

Splitter::State Splitter::Next(std::string& body) {
    if (pending_.size() < 4)
        return State::kMore;
    std::uint32_t length = BodyLength(reinterpret_cast<const unsigned char*>(pending_.data()));
    if (length > kLongestBody)
        return State::kBroken;
    std::size_t total = 4 + std::size_t{length};
    if (pending_.size() < total) {
        pending_.reserve(total);
        return State::kMore;
    }
    if (pending_.size() == total) {  // the usual case: one message, taken without a copy
        body.swap(pending_);
        body.erase(0, 4);
        pending_.clear();
    } else {
        body.assign(pending_, 4, length);
        pending_.erase(0, total);
    }
    return State::kWhole;
}

}  // namespace qelvo::platform::script::protocol
