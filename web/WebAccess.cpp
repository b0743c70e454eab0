#include "web/WebAccess.h"

#include <array>
#include <string_view>

#include "platform/internet/Internet.h"
#include "web/Cookies.h"
#include "web/RequestHeaders.h"
#include "web/Url.h"

namespace qelvo {

namespace net = platform::internet;

namespace {

constexpr std::array<const char*, 8> kVerbs = {"GET",     "POST",   "HEAD",  "PUT",
                                               "OPTIONS", "DELETE", "TRACE", "CONNECT"};

// Redirects may cross between HTTP and HTTPS either way. No bit here accepts a bad certificate:
// the session cookie must never go to whoever sits on the network path.
constexpr std::uint32_t kSecurityFlags =
    net::kSecurityIgnoreRedirectToHttps | net::kSecurityIgnoreRedirectToHttp;

thread_local WebFailure t_lastFailure = WebFailure::kNone;

// The layer's reasons as WebAccess reports them, and their phrases.
struct Reason {
    net::Failure layer;
    WebFailure web;
    std::string_view text;
};
constexpr Reason kReasons[] = {
    {net::Failure::kNone, WebFailure::kNone, ""},
    {net::Failure::kInvalidRequest, WebFailure::kInvalidRequest, "invalid request"},
    {net::Failure::kCouldNotConnect, WebFailure::kCouldNotConnect, "could not connect"},
    {net::Failure::kTlsFailed, WebFailure::kTlsFailed, "TLS handshake failed"},
    {net::Failure::kCertificateRefused, WebFailure::kCertificateRefused, "certificate refused"},
    {net::Failure::kTimedOut, WebFailure::kTimedOut, "timed out"},
    {net::Failure::kAnswerTooLarge, WebFailure::kAnswerTooLarge, "answer too large"},
    {net::Failure::kMalformedAnswer, WebFailure::kMalformedAnswer, "malformed answer"},
    {net::Failure::kCancelled, WebFailure::kCancelled, "cancelled"},
    {net::Failure::kOther, WebFailure::kOther, "request failed"},
};

WebFailure FromLayer(net::Failure failure) {
    for (const Reason& reason : kReasons) {
        if (reason.layer == failure) {
            return reason.web;
        }
    }
    return WebFailure::kOther;
}

// Keeps why the layer's last call failed as this thread's reason.
void KeepLayerReason() {
    t_lastFailure = FromLayer(net::LastFailure());
}

std::unique_ptr<net::Session> OpenSession(const Text& agent, const Text& proxy, bool socks,
                                          bool secure) {
    if (proxy.empty()) {
        return net::Session::Open(agent.view(), net::AccessType::kDirect);
    }
    const Text list = socks ? Text("SOCKS=") + proxy : secure ? proxy : Text("http=") + proxy;
    return net::Session::Open(agent.view(), net::AccessType::kProxy, list.view(), "");
}

}  // namespace

Bytes WebAccess(const Text& url, std::optional<int> method, const std::optional<Text>& bodyText,
                Text* cookies, Text* responseCookies, const std::optional<Text>& headers,
                Text* responseHeaders, std::optional<bool> noRedirect, Bytes* bodyBytes,
                const std::optional<Text>& proxy, std::optional<bool> mergeCookies,
                std::optional<bool> completeHeaders, std::optional<bool> normalizeHeaderCase,
                std::optional<bool> socksProxy) {
    t_lastFailure = WebFailure::kNone;
    Text working = headers.value_or(Text());
    if (normalizeHeaderCase.value_or(true)) {
        working = NormalizeHeaderNames(working);
    }
    int index = method.value_or(0);
    if (index < 0 || index >= static_cast<int>(kVerbs.size())) {
        index = 0;
    }
    const bool secure = IsSecureUrl(url);
    const Text agent = ChooseUserAgent(working);

    auto session = OpenSession(agent, proxy.value_or(Text()), socksProxy.value_or(false), secure);
    if (!session) {
        KeepLayerReason();
        return {};
    }
    auto connection = session->Connect(UrlHost(url).view(), UrlPort(url));
    if (!connection) {
        KeepLayerReason();
        return {};
    }
    std::uint32_t flags = 0;
    if (cookies != nullptr) {
        flags |= net::kFlagNoCookies;
    }
    if (noRedirect.value_or(false)) {
        flags |= net::kFlagNoAutoRedirect;
    }
    if (secure) {
        flags |= net::kFlagSecure;
    }
    auto request = connection->OpenRequest(kVerbs[index], UrlPath(url).view(), "HTTP/1.1", flags);
    if (!request) {
        KeepLayerReason();
        return {};
    }
    request->SetSecurityFlags(kSecurityFlags);

    if (completeHeaders.value_or(true)) {
        CompleteRequestHeaders(working, url, index);
    }
    AddCookieHeader(working, cookies != nullptr ? std::optional<Text>(*cookies) : std::nullopt);

    Bytes body;
    if (index != 0) {
        if (bodyBytes != nullptr && !bodyBytes->empty()) {
            body = *bodyBytes;
        } else {
            body = bodyText.value_or(Text()).ToBytes();
            if (bodyBytes != nullptr) {
                *bodyBytes = body;
            }
        }
    }
    if (!request->Send(working.view(), body.view())) {
        KeepLayerReason();
    }

    // Taken whole rather than copied out in buffer-sized reads: an answer near the layer's
    // body limit is then never held twice.
    Bytes answer(request->TakeBody());
    const Text rawHeaders(request->RawHeaders());
    if (responseHeaders != nullptr) {
        *responseHeaders = rawHeaders;
    }
    request.reset();
    connection.reset();
    session.reset();

    Text collected = CollectResponseCookies(rawHeaders);
    if (mergeCookies.value_or(true) && cookies != nullptr) {
        collected = MergeCookies(*cookies, collected);
    }
    if (responseCookies != nullptr) {
        *responseCookies = collected;
    }
    return answer;
}

WebFailure LastWebAccessFailure() {
    return t_lastFailure;
}

std::string_view FailureText(platform::internet::Failure failure) {
    return WebFailureText(FromLayer(failure));
}

std::string_view WebFailureText(WebFailure reason) {
    for (const Reason& row : kReasons) {
        if (row.web == reason) {
            return row.text;
        }
    }
    return "request failed";
}

}  // namespace qelvo
