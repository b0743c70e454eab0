#pragma once
// Loopback sockets for the test servers and proxies: every one of them lives on 127.0.0.1.

#include <string>

namespace qelvo::netfix {

/// A free TCP port on 127.0.0.1 at the time of the call.
[[nodiscard]] int FreePort();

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
/// (as it could a port that FreePort merely found free).
class ClosedPort {
  public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    [[nodiscard]] int port() const { return port_; }
    /// "127.0.0.1:<port>"
    [[nodiscard]] std::string Address() const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace qelvo::netfix
