#pragma once
// A SOCKS5 server on 127.0.0.1 that records what clients ask for and connects nowhere: it
// accepts the greeting without authentication, records each connect request and refuses it.
// It shows whether a client hands the proxy a host name or an address it resolved itself.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Loopback.h"

namespace qelvo::netfix {

class SocksRecorder {
  public:
    explicit SocksRecorder(std::chrono::seconds lifetime = std::chrono::seconds(60));
    ~SocksRecorder();
    SocksRecorder(const SocksRecorder&) = delete;
    SocksRecorder& operator=(const SocksRecorder&) = delete;

    [[nodiscard]] int port() const { return port_; }
    /// "127.0.0.1:<port>"
    [[nodiscard]] std::string Address() const { return LoopbackAddress(port_); }
    /// The raw connect requests received so far (version, command, reserved byte, address
    /// type, address, port), in order.
    [[nodiscard]] std::vector<std::string> ConnectRequests() const;

  private:
    void Run();
    void Serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace qelvo::netfix
