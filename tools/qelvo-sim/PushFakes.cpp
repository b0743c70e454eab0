// The push channels' fakes: each answers as its service does, in its success and error
// dialects. What a request holds picks the answer, so a test picks it by the key it adds:
//   fake-err        the service's own error (HTTP 200 with errcode, ok:false, code != 200)
//   fake-busy       429 with retry_after 1 (Telegram's parameters, the others' header) on every
//                   odd request of that channel holding it, success on the even ones
//   fake-slowbusy   429 asking for 60 s
//   fake-down       500, an HTML page
//   fake-hang       no answer;  fake-huge: 1 GiB of body;  fake-loop: 302 to itself
// The signing robots check a signature wherever one comes (DingTalk's in the query, Feishu's
// in the body), made with the fake's own secret (kDingTalkSecret, kFeishuSecret) within an
// hour of the fake's clock, and demand one when the token holds "fake-signed"; a bad or
// missing one gets the service's own answer to it.

#include <string>

#include "platform/crypto/Hmac.h"
#include "text/Base64.h"
#include "tools/qelvo-sim/SimInternal.h"

#include <chrono>
#include <cstdlib>

namespace qelvo::sim::detail {

namespace {

struct Dialect {
    std::string_view channel;
    std::string_view success;
    int errorStatus;
    std::string_view error;
    std::string_view busy;
};

constexpr Dialect kDialects[] = {
    {"json", "{}", 400, R"({"error":"bad token"})", ""},
    {"ntfy", R"({"id":"sim1","time":1765700000,"event":"message","topic":"t"})", 401,
     R"({"code":40101,"http":401,"error":"unauthorized"})",
     R"({"code":42901,"http":429,"error":"limit reached: too many requests"})"},
    {"gotify", R"({"id":1,"appid":1,"message":"m","title":"t","priority":5})", 401,
     R"({"error":"Unauthorized","errorCode":401,"errorDescription":"you need to provide a valid access token or user credentials to access this api"})",
     R"({"error":"Too Many Requests","errorCode":429,"errorDescription":"slow down"})"},
    {"tgram", R"({"ok":true,"result":{"message_id":1,"chat":{"id":1},"text":"t"}})", 400,
     R"({"ok":false,"error_code":400,"description":"Bad Request: chat not found"})",
     R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 1","parameters":{"retry_after":1}})"},
    {"bark", R"({"code":200,"message":"success","timestamp":1765700000})", 400,
     R"({"code":400,"message":"failed to get device token","timestamp":1765700000})",
     R"({"code":429,"message":"too many requests","timestamp":1765700000})"},
    {"schan",
     R"({"code":0,"message":"","data":{"pushid":"1","readkey":"r","error":"SUCCESS","errno":0}})",
     200, R"({"code":40001,"message":"bad pushtoken","data":null})",
     R"({"code":429,"message":"too many requests"})"},
    {"pushplus", R"({"code":200,"msg":"请求成功","data":"sim1"})", 200,
     R"({"code":903,"msg":"无效的用户token","data":null})", R"({"code":429,"msg":"请求过于频繁"})"},
    {"wecombot", R"({"errcode":0,"errmsg":"ok"})", 200,
     R"({"errcode":93000,"errmsg":"invalid webhook url, hint: [sim]"})",
     R"({"errcode":45009,"errmsg":"api freq out of limit"})"},
    {"dingtalk", R"({"errcode":0,"errmsg":"ok"})", 200,
     R"({"errcode":300001,"errmsg":"token is not exist"})",
     R"({"errcode":130101,"errmsg":"send too fast, exceed 20 times per minute"})"},
    {"feishu", R"({"StatusCode":0,"StatusMessage":"success","code":0,"data":{},"msg":"success"})",
     200,
     R"({"code":19001,"data":{},"msg":"param invalid: incoming webhook access token invalid"})",
     R"({"code":11232,"data":{},"msg":"frequency limited"})"},
};

constexpr std::string_view kDingTalkBadSign =
    R"({"errcode":310000,"errmsg":"sign not match, more: [sim]"})";
constexpr std::string_view kFeishuBadSign =
    R"({"code":19021,"data":{},"msg":"sign match fail or timestamp is not within one hour from current time"})";

// The value of `name` in a query ("a=1&b=2") or after `"name":"` in a JSON body; "" if none.
std::string QueryValue(std::string_view target, std::string_view name) {
    const std::size_t q = target.find('?');
    std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, amp);
        if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
            std::string value;
            for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
                if (pair[i] == '%' && i + 2 < pair.size()) {
                    const std::string hex(pair.substr(i + 1, 2));
                    value += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                    i += 2;
                } else {
                    value += pair[i] == '+' ? ' ' : pair[i];
                }
            }
            return value;
        }
        query.remove_prefix(std::min(amp + 1, query.size()));
    }
    return {};
}

std::string JsonValue(std::string_view body, std::string_view name) {
    const std::string marker = "\"" + std::string(name) + "\":\"";
    const std::size_t at = body.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::size_t start = at + marker.size();
    const std::size_t end = body.find('"', start);
    return end == std::string_view::npos ? std::string()
                                         : std::string(body.substr(start, end - start));
}

std::string Sign(std::string_view key, std::string_view message) {
    const auto digest = platform::crypto::HmacSha256(key, message);
    return digest
               ? Base64(Bytes(reinterpret_cast<const char*>(digest->data()), digest->size())).str()
               : std::string("(no cryptography)");
}

// Whether the request's signature is the service's answer to it: true when it fails.
bool BadSignature(std::string_view channel, const RecordedRequest& r) {
    const bool demanded = r.target.find("fake-signed") != std::string::npos;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::string timestamp, sign, expected;
    long long seconds = 0;
    if (channel == "dingtalk") {
        timestamp = QueryValue(r.target, "timestamp");
        sign = QueryValue(r.target, "sign");
        seconds = std::atoll(timestamp.c_str()) / 1000;
        expected = Sign(kDingTalkSecret, timestamp + "\n" + std::string(kDingTalkSecret));
    } else if (channel == "feishu") {
        timestamp = JsonValue(r.body, "timestamp");
        sign = JsonValue(r.body, "sign");
        seconds = std::atoll(timestamp.c_str());
        expected = Sign(timestamp + "\n" + std::string(kFeishuSecret), "");
    } else {
        return false;
    }
    if (sign.empty() && timestamp.empty())
        return demanded;
    return sign != expected || seconds < now - 3600 || seconds > now + 3600;
}

bool Holds(const RecordedRequest& r, std::string_view marker) {
    return r.target.find(marker) != std::string::npos || r.body.find(marker) != std::string::npos;
}

}  // namespace

Reply PushAnswer(std::string_view channel, const RecordedRequest& request, std::size_t busySoFar) {
    const Dialect* dialect = nullptr;
    for (const Dialect& d : kDialects)
        if (d.channel == channel)
            dialect = &d;
    Reply reply;
    if (!dialect) {
        reply.status = 404;
        reply.body = "{}";
        return reply;
    }
    if (BadSignature(channel, request)) {
        reply.body = std::string(channel == "dingtalk" ? kDingTalkBadSign : kFeishuBadSign);
    } else if (Holds(request, "fake-hang")) {
        reply.silent = true;
    } else if (Holds(request, "fake-huge")) {
        reply.fillerBytes = std::size_t{1} << 30;
    } else if (Holds(request, "fake-loop")) {
        reply.status = 302;
        reply.location = request.target;
    } else if (Holds(request, "fake-down")) {
        reply.status = 500;
        reply.contentType = "text/html";
        reply.body = "<html><body>Internal Server Error</body></html>";
    } else if (Holds(request, "fake-slowbusy") ||
               (Holds(request, "fake-busy") && busySoFar % 2 == 1)) {
        reply.status = 429;
        reply.body = dialect->busy.empty() ? std::string("{}") : std::string(dialect->busy);
        reply.retryAfter = Holds(request, "fake-slowbusy") ? "60" : "1";
        if (Holds(request, "fake-slowbusy") && channel == "tgram")
            reply.body =
                R"({"ok":false,"error_code":429,"description":"Too Many Requests: retry after 60","parameters":{"retry_after":60}})";
    } else if (Holds(request, "fake-err")) {
        reply.status = dialect->errorStatus;
        reply.body = std::string(dialect->error);
    } else {
        reply.body = std::string(dialect->success);
    }
    return reply;
}

bool HoldsBusy(const RecordedRequest& request) {
    return Holds(request, "fake-busy");
}

}  // namespace qelvo::sim::detail
