// The push channels' fakes: each answers as its service does, in its success and error
// dialects. What a request holds picks the answer, so a test picks it by the key it adds:
//   fake-err        the service's own error (HTTP 200 with errcode, ok:false, code != 200)
//   fake-busy       429 with retry_after 1 (Telegram's parameters, the others' header) on every
//                   odd request of that channel holding it, success on the even ones
//   fake-slowbusy   429 asking for 60 s
//   fake-down       500, an HTML page
//   fake-hang       no answer;  fake-huge: 1 GiB of body;  fake-loop: 302 to itself

#include <string>

#include "tools/qelvo-sim/SimInternal.h"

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
};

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
    if (Holds(request, "fake-hang")) {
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
