#pragma once
// Real proxies for wire tests: tinyproxy (HTTP, with CONNECT) and microsocks (SOCKS5), each
// started on a free 127.0.0.1 port with a configuration of its own. Each runs under a watchdog
// (coreutils timeout), so it ends by itself even when a test dies; it is stopped on
// destruction.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Loopback.h"

namespace qelvo::netfix {

class ChildProcess {
  public:
    /// Starts `argv` (looked up in PATH) under a watchdog of `lifetime`, output into `logFile`,
    /// and waits until 127.0.0.1:`port` accepts connections; throws when it does not in 5 s.
    ChildProcess(const std::vector<std::string>& argv, int port, const std::string& logFile,
                 std::chrono::seconds lifetime);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

  private:
    void Stop();
    int pid_ = -1;
};

/// A proxy server of ours in a temporary folder of its own, listening on a free 127.0.0.1
/// port; the subclasses only say how to start it.
class ProxyProcess {
  public:
    ~ProxyProcess();
    ProxyProcess(const ProxyProcess&) = delete;
    ProxyProcess& operator=(const ProxyProcess&) = delete;
    /// "127.0.0.1:<port>"
    [[nodiscard]] std::string Address() const { return LoopbackAddress(port_); }
    [[nodiscard]] int port() const { return port_; }

  protected:
    /// The command line for a proxy on `port`, with `dir` for any files it needs.
    using CommandLine = std::function<std::vector<std::string>(const std::string& dir, int port)>;
    /// `stem` names the temporary folder and, in the Windows build, the proxy that the fixture
    /// host starts.
    ProxyProcess(const char* stem, const CommandLine& command, std::chrono::seconds lifetime);

  private:
    std::string dir_;
    int port_ = 0;
    std::unique_ptr<ChildProcess> process_;
};

/// tinyproxy: an HTTP proxy that also tunnels (CONNECT) to any port.
class Tinyproxy : public ProxyProcess {
  public:
    explicit Tinyproxy(std::chrono::seconds lifetime = std::chrono::seconds(120));
};

/// microsocks: a SOCKS5 proxy.
class Microsocks : public ProxyProcess {
  public:
    explicit Microsocks(std::chrono::seconds lifetime = std::chrono::seconds(120));
};

}  // namespace qelvo::netfix
