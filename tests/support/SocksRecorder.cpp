#include "tests/support/SocksRecorder.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/Loopback.h"

namespace qelvo::netfix {

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPollMs = 50;
// A client that stops talking mid-way is given up on after this.
constexpr auto kConnectionLimit = std::chrono::seconds(10);

// Reads exactly `n` bytes into `out`; false when the peer closes, fails or is too slow.
bool ReadExactly(int fd, std::size_t n, std::string& out, Clock::time_point until,
                 const std::atomic<bool>& stop) {
    while (n > 0) {
        if (stop || Clock::now() >= until) {
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        char buf[256];
        const ssize_t r = recv(fd, buf, std::min(n, sizeof buf), 0);
        if (r <= 0) {
            return false;
        }
        out.append(buf, static_cast<std::size_t>(r));
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

void WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t w = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (w <= 0) {
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(w));
    }
}

}  // namespace

SocksRecorder::SocksRecorder(std::chrono::seconds lifetime) {
    deadline_ = Clock::now() + lifetime;
    const Listener listener = ListenLoopback(16, "SocksRecorder");
    listenFd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { Run(); });
}

SocksRecorder::~SocksRecorder() {
    stop_ = true;
    thread_.join();
    close(listenFd_);
}

std::vector<std::string> SocksRecorder::ConnectRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// One client at a time is enough for the tests.
void SocksRecorder::Run() {
    while (!stop_ && Clock::now() < deadline_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = accept(listenFd_, nullptr, nullptr);
        if (fd >= 0) {
            Serve(fd);
            close(fd);
        }
    }
}

void SocksRecorder::Serve(int fd) {
    const Clock::time_point until = std::min(deadline_, Clock::now() + kConnectionLimit);
    std::string greeting;
    if (!ReadExactly(fd, 2, greeting, until, stop_) || greeting[0] != 5 ||
        !ReadExactly(fd, static_cast<unsigned char>(greeting[1]), greeting, until, stop_)) {
        return;
    }
    WriteAll(fd, std::string("\x05\x00", 2));  // no authentication
    std::string request;
    if (!ReadExactly(fd, 4, request, until, stop_)) {
        return;
    }
    std::size_t rest = 0;
    switch (request[3]) {
        case 1:
            rest = 4 + 2;
            break;
        case 4:
            rest = 16 + 2;
            break;
        case 3:
            if (!ReadExactly(fd, 1, request, until, stop_)) {
                return;
            }
            rest = static_cast<unsigned char>(request[4]) + 2u;
            break;
        default:
            return;
    }
    if (!ReadExactly(fd, rest, request, until, stop_)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    // Version 5, reply 5 "connection refused", reserved, IPv4 0.0.0.0:0.
    WriteAll(fd, std::string("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
}

}  // namespace qelvo::netfix
