#pragma once
// The redirect policy of a request: which answers are redirects, where the next hop goes, the
// verb it uses and what it no longer sends. Needs no connection (targets are resolved with the
// client library's URL parser). Internal to platform/internet.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::platform::internet::detail {

/// The verb of one hop and whether it sends the request body.
struct Method {
    std::string verb;
    bool sendBody = false;

    bool operator==(const Method&) const = default;
};

/// The first hop's method: every verb but GET sends the body.
[[nodiscard]] Method InitialMethod(std::string_view verb);

/// The method after a redirect answer `status`: 303 turns every verb but HEAD into a GET
/// without body (HEAD stays a HEAD, without body; the target is fetched, not sent to); 301 and
/// 302 turn POST into GET without body; anything else keeps verb and body.
[[nodiscard]] Method MethodAfterRedirect(const Method& method, long status);

/// 301, 302, 303, 307 and 308: the answers that are followed.
[[nodiscard]] bool IsRedirectStatus(long status);

/// Where one hop of an exchange goes.
struct Hop {
    std::string url;   // absolute, as the client library renders it
    std::string host;  // of `url`
    bool secure = false;
};

/// The hop the redirect header block `headerBlock` of a hop to `from` leads to: its first
/// Location line resolved against from.url. nullopt (the 3xx is the answer) without a Location,
/// for a scheme other than http and https, and for a change of scheme without its bit in
/// `securityFlags` (kSecurityIgnoreRedirectToHttps, kSecurityIgnoreRedirectToHttp).
[[nodiscard]] std::optional<Hop> NextHop(const Hop& from, std::string_view headerBlock,
                                         std::uint32_t securityFlags);

/// Whether a hop from `from` to `to` drops the credential lines (WithoutCredentials): to
/// another host, or from HTTPS to HTTP.
[[nodiscard]] bool DropsCredentials(const Hop& from, const Hop& to);

}  // namespace qelvo::platform::internet::detail
