#pragma once
// Loopback sockets for the test servers and proxies: every one of them lives on 127.0.0.1.
// LoopbackPosix.cpp on Linux; LoopbackWin32.cpp on Windows, whose servers live in the fixture
// host (remote/), so it has no ListenLoopback. A socket is an int either way.

#include <string>

namespace qelvo::netfix {

/// "127.0.0.1:<port>", as a proxy setting names a server of ours.
[[nodiscard]] inline std::string LoopbackAddress(int port) {
    return "127.0.0.1:" + std::to_string(port);
}

/// A socket connected to 127.0.0.1:`port`, which the caller closes; -1 when none connects.
[[nodiscard]] int ConnectLoopback(int port);

/// A socket of the caller's, non-blocking and listening on a free 127.0.0.1 port.
struct Listener {
    int fd = -1;
    int port = 0;
};
/// Throws std::runtime_error, naming `who`, when no port can be had.
[[nodiscard]] Listener ListenLoopback(int backlog, const char* who);

/// A 127.0.0.1 port that refuses every connection while this object lives: its socket is
/// bound but never listens, so no server of a test running beside this one can take the port
/// (as it could a port that was merely found free).
class ClosedPort {
  public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    [[nodiscard]] int port() const { return port_; }
    /// "127.0.0.1:<port>"
    [[nodiscard]] std::string Address() const { return LoopbackAddress(port_); }

  private:
    int fd_ = -1;
    int port_ = 0;
};

/// A TCP port on 127.0.0.1 that is free at the time of the call, for a server in another process
/// to take (Linux only, as ListenLoopback). It lies below the system's ephemeral range, which
/// every port-0 server of the tests and every outgoing connection draw from, so none of those
/// can take it before that server does.
[[nodiscard]] int FreePort();

}  // namespace qelvo::netfix
