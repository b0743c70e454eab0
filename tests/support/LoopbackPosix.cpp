#include "tests/support/Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace qelvo::netfix {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

// A socket bound to a free 127.0.0.1 port, or fd -1. A listener may take its port again at
// once after a run (`reuseAddress`); a closed port must never share its port with anyone.
Listener BindLoopback(bool reuseAddress) {
    Listener bound{socket(AF_INET, SOCK_STREAM, 0), 0};
    const int one = 1;
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (bound.fd < 0 ||
        (reuseAddress && setsockopt(bound.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) ||
        bind(bound.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(bound.fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (bound.fd >= 0) {
            close(bound.fd);
        }
        return {};
    }
    bound.port = ntohs(addr.sin_port);
    return bound;
}

}  // namespace

int ConnectLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = Loopback(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    }
    return -1;
}

Listener ListenLoopback(int backlog, const char* who) {
    const Listener bound = BindLoopback(true);
    if (bound.fd < 0 || listen(bound.fd, backlog) != 0) {
        if (bound.fd >= 0) {
            close(bound.fd);
        }
        throw std::runtime_error(std::string(who) + ": cannot listen on 127.0.0.1");
    }
    fcntl(bound.fd, F_SETFL, fcntl(bound.fd, F_GETFL) | O_NONBLOCK);
    return bound;
}

int FreePort() {
    // Linux's ephemeral range starts at 32768 unless changed; the ports below it down to 20000
    // are tried from a place of this process's own, so processes side by side try different
    // ones first.
    constexpr int kFirst = 20000;
    constexpr int kCount = 12000;
    const auto start = static_cast<unsigned>(getpid()) * 7919u +
                       static_cast<unsigned>(
                           std::chrono::steady_clock::now().time_since_epoch().count());
    static std::atomic<unsigned> calls{0};
    const unsigned offset = start + calls.fetch_add(1) * 101u;
    for (int tries = 0; tries < kCount; ++tries) {
        const int port = kFirst + static_cast<int>((offset + static_cast<unsigned>(tries)) %
                                                   static_cast<unsigned>(kCount));
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in addr = Loopback(port);
        const bool free =
            fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        if (fd >= 0) {
            close(fd);
        }
        if (free) {
            return port;
        }
    }
    throw std::runtime_error("no free port on 127.0.0.1 between 20000 and 31999");
}

ClosedPort::ClosedPort() {
    const Listener bound = BindLoopback(false);
    if (bound.fd < 0) {
        throw std::runtime_error("cannot bind a port on 127.0.0.1");
    }
    fd_ = bound.fd;
    port_ = bound.port;
}

ClosedPort::~ClosedPort() {
    close(fd_);
}

}  // namespace qelvo::netfix
