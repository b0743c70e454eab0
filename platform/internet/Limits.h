#pragma once
// Every limit of the request layer, each with its reason: what a host name may hold, how many
// redirects are followed, how long an exchange may take and how large its answer may be.

#include <chrono>
#include <cstddef>

namespace qelvo::platform::internet {

/// The characters of a host name (Session::Connect): letters, digits, "-", ".", "_".
[[nodiscard]] constexpr bool IsHostChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_';
}

/// Redirects followed before the last 3xx is delivered as the answer.
inline constexpr int kMaxRedirects = 10;

/// The longest a whole exchange (Send, redirects included) may take, however steadily bytes
/// keep coming: a server dripping its answer must not hold the caller for ever.
inline constexpr std::chrono::seconds kExchangeLimit{60};

/// The largest answer body a request takes in: the service's answers are under 10 KB, and a
/// body far past that can only grow the process (it is held, then converted). The transfer
/// ends as soon as a body passes it, and the request fails.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

/// The client library's own limit on the header bytes of one transfer, interim blocks and line
/// ends included (it also refuses a single line over 100 KB): past it, the library ends the
/// transfer with a receive error, and the request fails.
inline constexpr std::size_t kLibraryHeaderLimit = 300 * 1024;

/// Time limits of every transfer: connecting (TCP and TLS handshake), the longest time a
/// transfer may deliver no byte at all before it is abandoned (whole seconds, at least 1), and
/// the whole exchange. A transfer cut short by any of them fails its request (Request::Send).
struct Timeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::seconds stall{30};
    std::chrono::milliseconds total{kExchangeLimit};
};

}  // namespace qelvo::platform::internet
