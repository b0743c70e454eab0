#pragma once
// The internet layer: HTTP and HTTPS through a session, a connection and a request, each an
// object whose destruction is its close. One request = one transfer of its own (new client
// handle); nothing is cached. The whole exchange happens inside Request::Send; the reads and
// the header query then hand out what arrived. What goes on the wire, and what a failure
// leaves for LastFailure: Internet.cpp; the seams for tests: InternetTesting.h.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/internet/Cancellation.h"
#include "platform/internet/Failure.h"
#include "platform/internet/Flags.h"
#include "platform/internet/Limits.h"

namespace qelvo::platform::internet {

class Connection;
class Request;

/// Agent and proxy settings shared by the connections opened in it.
class Session {
  public:
    /// Opens a session; nullptr when the client library cannot start or, for kProxy, when
    /// `proxy` holds no usable entry: entries separated by blanks or ";", each "http=P" (plain
    /// HTTP only), "https=P" (HTTPS only, through CONNECT), "SOCKS=P" (SOCKS5, host names
    /// resolved by the proxy) or "P" (HTTP, both), P host or host:port, as ProxyText.h reads
    /// them. `bypass`: host names that go direct, separated by blanks, "," or ";"; "" = none.
    [[nodiscard]] static std::unique_ptr<Session> Open(std::string_view agent, AccessType access,
                                                       std::string_view proxy = {},
                                                       std::string_view bypass = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    [[nodiscard]] const std::string& Agent() const;

    /// A connection to `host` (letters, digits, "-", ".", "_"; nothing else) and `port`
    /// (1-65535, or 0 for the scheme's default: 80, or 443 for secure requests); nullptr for
    /// any other host or port. Nothing goes on the network until a request is sent.
    [[nodiscard]] std::unique_ptr<Connection> Connect(std::string_view host, int port);

    struct Settings;

  private:
    explicit Session(std::shared_ptr<const Settings> settings);
    std::shared_ptr<const Settings> settings_;
};

class Connection {
  public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// A request; nullptr when `verb` is not an HTTP token or the client handle cannot be made.
    /// `objectName`: path and query, put on the request line as HttpText.h's EncodePath gives
    /// them (no dot-segment clean-up); a fragment ("#..." on) is not sent. `version`:
    /// "HTTP/1.0" or else HTTP/1.1. `flags`: kFlag... bits.
    [[nodiscard]] std::unique_ptr<Request> OpenRequest(std::string_view verb,
                                                       std::string_view objectName,
                                                       std::string_view version,
                                                       std::uint32_t flags);

    struct Target;

  private:
    friend class Session;
    explicit Connection(std::shared_ptr<const Target> target);
    std::shared_ptr<const Target> target_;
};

class Request {
  public:
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    /// Sets kSecurity... bits; true when every bit is known. Bits that would accept a bad
    /// certificate are not known: certificates are always checked. Call before Send.
    bool SetSecurityFlags(std::uint32_t flags);

    /// Sends the request and receives the whole answer. True when a response arrived, even one
    /// whose body the server ended early (what arrived is kept: the server chose to end there);
    /// false when none did (no connection, refused, failed certificate check, interim (1xx)
    /// blocks alone), and false with nothing kept when a time limit cut the exchange (stall or
    /// kExchangeLimit, wherever it was: an answer cut by us is not the server's answer), the
    /// body passed kMaxBodyBytes, the header block passed the client library's own limit
    /// (about 300 KB), or the thread's Cancellation ended it.
    /// `headers`: header lines separated by line breaks (CR LF, CR or LF); what goes on the
    /// wire of them is HeaderLines.h's WireHeaderLines (no malformed line, no framing line,
    /// one User-Agent; the rest in order, byte for byte).
    /// `body`: sent with Content-Length by every verb but GET, HEAD too (POST and PUT send
    /// "Content-Length: 0" for an empty one, other verbs nothing then). HEAD never waits for an
    /// answer body: the exchange ends with the final header block.
    /// Redirects (301, 302, 303, 307, 308 with a Location) are followed unless
    /// kFlagNoAutoRedirect, at most kMaxRedirects times, with the verbs and header lines
    /// Redirects.h and HeaderLines.h give each hop (no credentials to another host or from
    /// HTTPS to HTTP). A hop that changes the scheme needs the matching ignore flag; without
    /// it, as for a Location of any other scheme, the 3xx is the answer. Call Send once.
    bool Send(std::string_view headers, std::string_view body);

    /// Copies up to `size` further body bytes into `buffer`; 0 at the end of the body.
    [[nodiscard]] std::size_t Read(char* buffer, std::size_t size);
    /// The body bytes Read has not handed out yet, moved out whole (no copy, for a caller that
    /// wants the whole body without holding it twice); Read then gives 0.
    [[nodiscard]] std::string TakeBody();

    /// The raw header block of the final response: status line and header lines, each ending
    /// in CR LF, then CR LF; whole, up to the client library's limit (a larger block fails the
    /// request). Empty when no response arrived. Interim (1xx) responses and trailers are not
    /// part of it.
    [[nodiscard]] const std::string& RawHeaders() const;

    struct State;

  private:
    friend class Connection;
    explicit Request(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

/// Why this thread's last call of Session::Open, Session::Connect, Connection::OpenRequest or
/// Request::Send failed (nullptr, false); kNone when it succeeded. Each of them sets it.
[[nodiscard]] Failure LastFailure();

}  // namespace qelvo::platform::internet
