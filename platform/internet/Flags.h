#pragma once
// The flags of a request (Connection::OpenRequest, Request::SetSecurityFlags) and the access
// types of a session, with the classic client API's values.

#include <cstdint>

namespace qelvo::platform::internet {

// Request flags.
/// The process cookie store stays out of the request: no cookie from it is sent and none of the
/// response is stored. Without this flag the store (in memory, shared by the process) is used.
inline constexpr std::uint32_t kFlagNoCookies = 0x00080000;
/// Redirects are not followed: the 3xx response itself is delivered.
inline constexpr std::uint32_t kFlagNoAutoRedirect = 0x00200000;
/// HTTPS instead of HTTP.
inline constexpr std::uint32_t kFlagSecure = 0x00800000;

// Security flags.
/// A plain-HTTP request may follow a redirect to HTTPS.
inline constexpr std::uint32_t kSecurityIgnoreRedirectToHttps = 0x00004000;
/// An HTTPS request may follow a redirect to plain HTTP.
inline constexpr std::uint32_t kSecurityIgnoreRedirectToHttp = 0x00008000;

enum class AccessType {
    kDirect = 1,  // no proxy, whatever the environment says
    kProxy = 3,   // the proxy text of Session::Open
};

}  // namespace qelvo::platform::internet
