#pragma once
// One complete HTTP or HTTPS request through the internet layer.

#include <optional>
#include <string_view>

#include "platform/internet/Failure.h"
#include "text/Text.h"

namespace qelvo {

/// Sends one request to `url` and returns the answer body exactly as read; empty when nothing
/// was read, the request could not start, or the body passed the internet layer's limit
/// (16 MiB). Why a call failed is kept for LastWebAccessFailure. One exchange takes at most 60 s.
/// Never throws. Blocks the calling thread; a platform::internet::CancellationScope on it lets
/// another thread end the request. Each call has its own session: no connection or cookie outlives
/// it, except the process cookie store for calls without `cookies`.
///
/// - `method`: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT; any other
///   value, or none, is GET. GET never sends a body.
/// - Body (every verb but GET): `bodyBytes` when not empty; else the bytes of `bodyText`, which
///   `bodyBytes` (when given) then receives.
/// - `cookies` given (even empty): sent as the Cookie line when not empty, the process cookie
///   store stays out, and with `mergeCookies` (default true) it receives the merged list.
///   Not given: the process cookie store (in memory) sends and keeps the cookies.
/// - `responseCookies`: name=value of each Set-Cookie line of the final response, "; "-joined;
///   merged with `cookies` as above.
/// - `headers`: extra "Name: value" lines joined by CR LF; names are capitalised first unless
///   `normalizeHeaderCase` is false; Accept, Referer, Accept-Language and (POST) Content-Type
///   are added when missing unless `completeHeaders` is false.
/// - `responseHeaders`: the final response's raw header block (status line and header lines,
///   each ending in CR LF, then CR LF), whole up to the client library's limit (about 300 KB;
///   a larger block fails the request); empty when no answer arrived.
/// - `noRedirect`: the 3xx answer itself instead of following it.
/// - `proxy`: host:port; an HTTP proxy (CONNECT for HTTPS), or SOCKS5 with `socksProxy`.
/// Certificates are validated; a failed validation is a failed request. When the session, the
/// connection or the request cannot be opened, no in/out argument is touched.
[[nodiscard]] Bytes WebAccess(const Text& url, std::optional<int> method = std::nullopt,
                              const std::optional<Text>& bodyText = std::nullopt,
                              Text* cookies = nullptr, Text* responseCookies = nullptr,
                              const std::optional<Text>& headers = std::nullopt,
                              Text* responseHeaders = nullptr,
                              std::optional<bool> noRedirect = std::nullopt,
                              Bytes* bodyBytes = nullptr,
                              const std::optional<Text>& proxy = std::nullopt,
                              std::optional<bool> mergeCookies = std::nullopt,
                              std::optional<bool> completeHeaders = std::nullopt,
                              std::optional<bool> normalizeHeaderCase = std::nullopt,
                              std::optional<bool> socksProxy = std::nullopt);

enum class WebFailure {
    kNone,
    kInvalidRequest,      // the URL's host or port, or the proxy text, cannot be used
    kCouldNotConnect,     // no connection to the server or the proxy
    kTlsFailed,           // connected, but the TLS handshake failed (a plain-HTTP port, say)
    kCertificateRefused,  // the server's certificate failed validation
    kTimedOut,            // connecting, a stall or the whole exchange took too long
    kAnswerTooLarge,      // the body passed 16 MiB, or the header block the client's limit
    kMalformedAnswer,     // no HTTP answer came back (garbage, nothing, interim blocks alone)
    kCancelled,           // a platform::internet::Cancellation ended it
    kOther,               // anything else (the HTTP client library missing or failing)
};

/// Why this thread's last WebAccess call failed; kNone when it did not (an answer came, even
/// one with an empty body). Other threads' calls do not change it.
[[nodiscard]] WebFailure LastWebAccessFailure();

/// A short English phrase for a message, e.g. "certificate refused"; "" for kNone.
[[nodiscard]] std::string_view WebFailureText(WebFailure reason);
/// The same phrase for a failure of the internet layer's own calls (a mail message, say).
[[nodiscard]] std::string_view FailureText(platform::internet::Failure failure);

}  // namespace qelvo
