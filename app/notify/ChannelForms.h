#pragma once
// Every channel form in one table: its scheme, where it sends by default, how its payload is
// made, what its answer says and how much text it takes. Private to app/notify.

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/notify/Notify.h"

namespace qelvo::app {

/// Where a request goes: a base of http(s)://host[:port][/prefix].
struct PushBase {
    bool secure = true;
    std::string host{};
    int port = 0;          ///< 0: the scheme's default
    std::string prefix{};  ///< "" or "/path", no trailing "/"
};

struct ChannelForm;

/// A channel URL read: its form, where it sends, its keys.
struct ParsedChannel {
    const ChannelForm* form = nullptr;
    PushBase base;
    std::string key;                   ///< the main key (bot key, token, topic, device key)
    std::vector<std::string> targets;  ///< Telegram's chat ids, DingTalk's phones to @, mail's To
    std::string path;                  ///< json: the webhook's path and query as given
    std::string token;                 ///< ntfy: ?token=, sent as a bearer token
    std::string proxy;                 ///< ?proxy=, as Internet.h's Session reads it
    std::string secret;                ///< DingTalk, Feishu: the signing secret ("" unsigned)
    /// Mail: the login (user "" = none), the sender, and implicit TLS (mailtos:// or
    /// mode=ssl) or STARTTLS (mailto://, mode=starttls); never without TLS.
    std::string user;
    std::string password;
    std::string from;
    bool implicitTls = false;
};

/// One HTTP request of a sending.
struct PushRequest {
    std::string path{};  ///< after the base's prefix: path and query
    std::string body{};
    std::string contentType = "application/json; charset=utf-8";
    std::string headers{};  ///< extra header lines, CR LF after each
    std::string problem{};  ///< not "": the request cannot be made (a signature), and why
};

/// How the text is bounded for a form.
enum class LimitOf {
    kNone,          ///< the services take far more than a notice holds
    kPayloadBytes,  ///< the whole request body (Bark)
    kTextBytes,     ///< the message text in UTF-8 bytes (the WeCom robot)
    kTextUtf16,     ///< the message text in UTF-16 units, which the service counts (Telegram)
};

struct ChannelForm {
    std::string_view scheme;         ///< "wecombot"; a secure twin has its own row
    std::string_view name;           ///< for a person: "WeCom group robot"
    std::string_view defaultBase{};  ///< "https://qyapi.weixin.qq.com"; "" when the URL names it
    bool secure = true;              ///< the URL's host is spoken to over TLS
    /// The answer: success when member `okMember` (dotted path) is `okValue`; with no
    /// okMember, a 2xx status alone. The error's own code and message are read from these.
    std::string_view okMember{};
    std::string_view okValue{};
    std::string_view codeMember{};
    std::string_view messageMember{};
    LimitOf limitOf = LimitOf::kNone;
    std::size_t limit = 0;
    /// The requests for `message` (one a target); empty when the URL lacks what it needs.
    /// nullptr for mail, which goes over SMTP (Mail.h), not HTTP.
    std::vector<PushRequest> (*compose)(const ParsedChannel& channel,
                                        const PushMessage& message) = nullptr;
};

/// The table, in the order --help lists it.
[[nodiscard]] std::span<const ChannelForm> ChannelForms();
[[nodiscard]] const ChannelForm* FindForm(std::string_view scheme);

/// `text` cut to at most `maxBytes` UTF-8 bytes at a character boundary, ending in "…" when
/// cut; and the same counting UTF-16 units.
[[nodiscard]] std::string CutUtf8(std::string_view text, std::size_t maxBytes);
[[nodiscard]] std::string CutUtf16(std::string_view text, std::size_t maxUnits);

/// `text` as one line for a person or a record: cut as CutUtf8, control bytes and tabs blanks.
[[nodiscard]] std::string OneLine(std::string_view text, std::size_t maxBytes);

/// The scalar members of a JSON answer by dotted path ("parameters.retry_after"), strings
/// decoded, others as written; nothing for text that is no JSON object. Bounded in depth and
/// count: an answer is hostile.
struct AnswerMember {
    std::string path;
    std::string value;
};
[[nodiscard]] std::vector<AnswerMember> AnswerMembers(std::string_view json);

}  // namespace qelvo::app
