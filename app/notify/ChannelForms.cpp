#include "app/notify/ChannelForms.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "app/run/Language.h"
#include "json/JsonText.h"
#include "platform/codepage/Utf16.h"
#include "platform/crypto/Hmac.h"
#include "text/Base64.h"
#include "text/UrlEncode.h"

namespace qelvo::app {

namespace {

constexpr std::string_view kCutMarker = "…";

// Cuts where `fits(units so far + the next character's)` stops holding, leaving room for the
// marker, whose weight is `markerUnits`.
template <class Weight>
std::string Cut(std::string_view text, std::size_t max, std::size_t markerUnits, Weight weight) {
    // A byte that starts no character counts alone.
    const auto length = [&](std::size_t at) {
        return std::max<std::size_t>(platform::codepage::Utf8SequenceAt(text, at), 1);
    };
    std::size_t total = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = length(at);
        total += weight(n);
        at += n;
    }
    if (total <= max)
        return std::string(text);
    std::string out;
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = length(at);
        if (used + weight(n) + markerUnits > max)
            break;
        out.append(text.substr(at, n));
        used += weight(n);
        at += n;
    }
    return max >= markerUnits ? out + std::string(kCutMarker) : out;
}

std::string Text2(const PushMessage& m) {
    return m.body.empty() ? m.title : m.title + "\n" + m.body;
}

std::string Encoded(std::string_view value) {
    return UrlEncode(Text(value)).str();
}

std::vector<PushRequest> JsonWebhook(const ParsedChannel& c, const PushMessage& m) {
    return {{.path = c.path.empty() ? "/" : c.path,
             .body = "{\"version\":\"1.0\",\"title\":" + JsonString(m.title) +
                     ",\"message\":" + JsonString(m.body) + ",\"type\":\"info\"}"}};
}

std::vector<PushRequest> Ntfy(const ParsedChannel& c, const PushMessage& m) {
    PushRequest r{.path = "/",
                  .body = "{\"topic\":" + JsonString(c.key) + ",\"title\":" + JsonString(m.title) +
                          ",\"message\":" + JsonString(m.body) + "}"};
    if (!c.token.empty())
        r.headers = "Authorization: Bearer " + c.token + "\r\n";
    return {r};
}

std::vector<PushRequest> Gotify(const ParsedChannel& c, const PushMessage& m) {
    return {{.path = "/message?token=" + Encoded(c.key),
             .body = "{\"title\":" + JsonString(m.title) + ",\"message\":" + JsonString(m.body) +
                     ",\"priority\":5}"}};
}

std::vector<PushRequest> Telegram(const ParsedChannel& c, const PushMessage& m) {
    const std::string text = JsonString(CutUtf16(Text2(m), c.form->limit));
    std::vector<PushRequest> requests;
    for (const std::string& chat : c.targets)
        requests.push_back(
            {.path = "/bot" + c.key + "/sendMessage",
             .body = "{\"chat_id\":" + JsonString(chat) + ",\"text\":" + text + "}"});
    return requests;
}

std::vector<PushRequest> Bark(const ParsedChannel& c, const PushMessage& m) {
    // The bound is on the whole payload: the text gives way by what the rest takes.
    const auto payload = [&c, &m](std::string_view body) {
        return "{\"device_key\":" + JsonString(c.key) + ",\"title\":" + JsonString(m.title) +
               ",\"body\":" + JsonString(body) + "}";
    };
    std::string bytes = payload(m.body);
    if (bytes.size() > c.form->limit) {
        // The longest cut of the text that fits: escapes make the payload grow unevenly.
        std::size_t low = 0, high = m.body.size();
        while (low < high) {
            const std::size_t mid = (low + high + 1) / 2;
            if (payload(CutUtf8(m.body, mid)).size() <= c.form->limit)
                low = mid;
            else
                high = mid - 1;
        }
        bytes = payload(CutUtf8(m.body, low));
    }
    return {{.path = "/push", .body = bytes}};
}

std::vector<PushRequest> ServerChan(const ParsedChannel& c, const PushMessage& m) {
    const bool sc3 = c.key.starts_with("sctp");
    return {
        {.path = (sc3 ? "/send/" : "/") + c.key + ".send",
         .body = "{\"title\":" + JsonString(m.title) + ",\"desp\":" + JsonString(m.body) + "}"}};
}

std::vector<PushRequest> PushPlus(const ParsedChannel& c, const PushMessage& m) {
    return {{.path = "/send",
             .body = "{\"token\":" + JsonString(c.key) + ",\"title\":" + JsonString(m.title) +
                     ",\"content\":" + JsonString(m.body) + ",\"template\":\"txt\"}"}};
}

std::vector<PushRequest> WeComRobot(const ParsedChannel& c, const PushMessage& m) {
    return {{.path = "/cgi-bin/webhook/send?key=" + Encoded(c.key),
             .body = "{\"msgtype\":\"text\",\"text\":{\"content\":" +
                     JsonString(CutUtf8(Text2(m), c.form->limit)) + "}}"}};
}

// "timestamp\nsecret" signed the way both robots check it, in Base64; the key and the message
// differ between them. nullopt with `reason` when the system's cryptography refuses.
std::optional<std::string> Signature(std::string_view key, std::string_view message,
                                     std::string& reason) {
    const auto digest = platform::crypto::HmacSha256(key, message, &reason);
    if (!digest)
        return std::nullopt;
    return Base64(Bytes(reinterpret_cast<const char*>(digest->data()), digest->size())).str();
}

std::vector<PushRequest> Unsigned(const std::string& reason) {
    return {{.path = {},
             .body = {},
             .headers = {},
             .problem = Tr("the request cannot be signed: {1}", reason)}};
}

std::int64_t SecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// DingTalk's robot: the secret keys "timestamp\nsecret" (milliseconds), the signature goes
// URL-encoded into the query beside the timestamp.
std::vector<PushRequest> DingTalk(const ParsedChannel& c, const PushMessage& m) {
    std::string path = "/robot/send?access_token=" + Encoded(c.key);
    if (!c.secret.empty()) {
        const std::string timestamp = std::to_string(SecondsNow() * 1000);
        std::string reason;
        const auto sign = Signature(c.secret, timestamp + "\n" + c.secret, reason);
        if (!sign)
            return Unsigned(reason);
        path += "&timestamp=" + timestamp + "&sign=" + Encoded(*sign);
    }
    std::string body = "{\"msgtype\":\"text\",\"text\":{\"content\":" +
                       JsonString(CutUtf8(Text2(m), c.form->limit)) + "}";
    if (!c.targets.empty()) {
        std::string phones;
        for (const std::string& phone : c.targets)
            phones += (phones.empty() ? "" : ",") + JsonString(phone);
        body += ",\"at\":{\"atMobiles\":[" + phones + "],\"isAtAll\":false}";
    }
    return {{.path = std::move(path), .body = body + "}"}};
}

// Feishu's bot: "timestamp\nsecret" (seconds) is the key of an empty message; timestamp and
// signature go into the body.
std::vector<PushRequest> Feishu(const ParsedChannel& c, const PushMessage& m) {
    std::string signature;
    if (!c.secret.empty()) {
        const std::string timestamp = std::to_string(SecondsNow());
        std::string reason;
        const auto sign = Signature(timestamp + "\n" + c.secret, "", reason);
        if (!sign)
            return Unsigned(reason);
        signature =
            "\"timestamp\":" + JsonString(timestamp) + ",\"sign\":" + JsonString(*sign) + ",";
    }
    return {{.path = "/open-apis/bot/v2/hook/" + c.key,
             .body = "{" + signature + "\"msg_type\":\"text\",\"content\":{\"text\":" +
                     JsonString(CutUtf8(Text2(m), c.form->limit)) + "}}"}};
}

// Each form once; a secure twin is a row of its own.
constexpr std::array kForms{
    ChannelForm{.scheme = "json", .name = "JSON webhook", .secure = false, .compose = JsonWebhook},
    ChannelForm{.scheme = "jsons", .name = "JSON webhook", .compose = JsonWebhook},
    ChannelForm{.scheme = "ntfy",
                .name = "ntfy",
                .defaultBase = "https://ntfy.sh",
                .secure = false,
                .codeMember = "code",
                .messageMember = "error",
                .compose = Ntfy},
    ChannelForm{.scheme = "ntfys",
                .name = "ntfy",
                .defaultBase = "https://ntfy.sh",
                .codeMember = "code",
                .messageMember = "error",
                .compose = Ntfy},
    ChannelForm{.scheme = "gotify",
                .name = "Gotify",
                .secure = false,
                .codeMember = "errorCode",
                .messageMember = "errorDescription",
                .compose = Gotify},
    ChannelForm{.scheme = "gotifys",
                .name = "Gotify",
                .codeMember = "errorCode",
                .messageMember = "errorDescription",
                .compose = Gotify},
    ChannelForm{.scheme = "tgram",
                .name = "Telegram",
                .defaultBase = "https://api.telegram.org",
                .okMember = "ok",
                .okValue = "true",
                .codeMember = "error_code",
                .messageMember = "description",
                .limitOf = LimitOf::kTextUtf16,
                .limit = 4096,
                .compose = Telegram},
    ChannelForm{.scheme = "bark",
                .name = "Bark",
                .secure = false,
                .okMember = "code",
                .okValue = "200",
                .codeMember = "code",
                .messageMember = "message",
                .limitOf = LimitOf::kPayloadBytes,
                .limit = 4096,
                .compose = Bark},
    ChannelForm{.scheme = "barks",
                .name = "Bark",
                .okMember = "code",
                .okValue = "200",
                .codeMember = "code",
                .messageMember = "message",
                .limitOf = LimitOf::kPayloadBytes,
                .limit = 4096,
                .compose = Bark},
    ChannelForm{.scheme = "schan",
                .name = "ServerChan",
                .defaultBase = "https://sctapi.ftqq.com",
                .okMember = "code",
                .okValue = "0",
                .codeMember = "code",
                .messageMember = "message",
                .compose = ServerChan},
    ChannelForm{.scheme = "pushplus",
                .name = "PushPlus",
                .defaultBase = "https://www.pushplus.plus",
                .okMember = "code",
                .okValue = "200",
                .codeMember = "code",
                .messageMember = "msg",
                .compose = PushPlus},
    ChannelForm{.scheme = "wecombot",
                .name = "WeCom group robot",
                .defaultBase = "https://qyapi.weixin.qq.com",
                .okMember = "errcode",
                .okValue = "0",
                .codeMember = "errcode",
                .messageMember = "errmsg",
                .limitOf = LimitOf::kTextBytes,
                .limit = 2048,
                .compose = WeComRobot},
    // The robots' text limits are 20000 bytes; what a notice says is far less.
    ChannelForm{.scheme = "dingtalk",
                .name = "DingTalk robot",
                .defaultBase = "https://oapi.dingtalk.com",
                .okMember = "errcode",
                .okValue = "0",
                .codeMember = "errcode",
                .messageMember = "errmsg",
                .limitOf = LimitOf::kTextBytes,
                .limit = 20000,
                .compose = DingTalk},
    ChannelForm{.scheme = "feishu",
                .name = "Feishu bot",
                .defaultBase = "https://open.feishu.cn",
                .okMember = "code",
                .okValue = "0",
                .codeMember = "code",
                .messageMember = "msg",
                .limitOf = LimitOf::kTextBytes,
                .limit = 18000,  // the whole request may hold 20 KB
                .compose = Feishu},
    // Mail has no answer dialect of its own: the server's reply code and text are its words.
    ChannelForm{.scheme = "mailto", .name = "e-mail", .secure = false, .compose = nullptr},
    ChannelForm{.scheme = "mailtos", .name = "e-mail", .compose = nullptr},
};

constexpr int kMaxAnswerDepth = 16;
constexpr std::size_t kMaxAnswerMembers = 256;

// The scalar members of the value that comes next, under `path`; false at a fault or a bound.
bool ReadMembers(JsonTextReader& json, const std::string& path, int depth,
                 std::vector<AnswerMember>& out) {
    if (depth > kMaxAnswerDepth || out.size() >= kMaxAnswerMembers)
        return false;
    const char c = json.Peek();
    if (c == '{' || c == '[') {
        const bool object = c == '{';
        json.Eat(c);
        if (json.Eat(object ? '}' : ']'))
            return true;
        do {
            std::string name;
            if (object && !(json.String(&name) && json.Colon()))
                return false;
            const std::string inner = !object       ? path + "[]"
                                      : path.empty() ? name
                                                     : path + "." + name;
            if (!ReadMembers(json, inner, depth + 1, out))
                return false;
        } while (json.Eat(','));
        return json.Eat(object ? '}' : ']');
    }
    std::string value;
    std::string_view literal;
    if (c == '"') {
        if (!json.String(&value))
            return false;
    } else if (json.Number(&literal) || json.Word(&literal)) {
        value = literal;
    } else {
        return false;
    }
    out.push_back({path, std::move(value)});
    return true;
}

}  // namespace

std::span<const ChannelForm> ChannelForms() {
    return kForms;
}

const ChannelForm* FindForm(std::string_view scheme) {
    for (const ChannelForm& form : kForms) {
        if (scheme.size() == form.scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), form.scheme.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
            }))
            return &form;
    }
    return nullptr;
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    return Cut(text, maxBytes, kCutMarker.size(), [](std::size_t n) { return n; });
}

std::string CutUtf16(std::string_view text, std::size_t maxUnits) {
    return Cut(text, maxUnits, 1,
               [](std::size_t n) { return n == 4 ? std::size_t{2} : std::size_t{1}; });
}

std::string OneLine(std::string_view text, std::size_t maxBytes) {
    std::string line = CutUtf8(text, maxBytes);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return line;
}

std::vector<AnswerMember> AnswerMembers(std::string_view json) {
    JsonTextReader reader(json);
    std::vector<AnswerMember> members;
    if (reader.Peek() == '{')
        (void)ReadMembers(reader, "", 0, members);  // a fault keeps what was read before it
    return members;
}

}  // namespace qelvo::app
