#pragma once
// The proxy text of a session (see Session::Open) read into the proxy of each scheme. Pure
// rules, no client library. Internal to platform/internet.

#include <optional>
#include <string>
#include <string_view>

namespace qelvo::platform::internet::detail {

/// Proxy URLs in the client library's form ("http://host:port", "socks5h://host:port");
/// "" = no entry of that kind.
struct ProxyEntries {
    std::string http;   // "http=P": plain-HTTP requests only
    std::string https;  // "https=P": HTTPS requests only
    std::string bare;   // "P": both
    std::string socks;  // "SOCKS=P": both, host names resolved by the proxy
};

/// The entries of `text`, separated by blanks, tabs or ";"; nullopt when none is usable. An
/// entry whose P holds anything but host characters and ":", or whose scheme is another one,
/// is skipped; a later entry of a kind replaces an earlier one. P without a port gets 80 (for
/// SOCKS 1080).
[[nodiscard]] std::optional<ProxyEntries> ParseProxyText(std::string_view text);

/// The proxy of a request (HTTPS when `secure`): its scheme's entry, else the bare one, else
/// SOCKS; "" = direct.
[[nodiscard]] const std::string& ProxyFor(const ProxyEntries& entries, bool secure);

/// The bypass list in the client library's form: host names separated by ",".
[[nodiscard]] std::string NoProxyList(std::string_view bypass);

}  // namespace qelvo::platform::internet::detail
