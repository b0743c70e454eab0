// The loopback sockets of the Windows build, over Winsock. Its servers and proxies live in the
// fixture host, so it needs no listener of its own. A SOCKET is held in an int, as a descriptor
// is: its handle values are small.

// winsock2.h must come before windows.h.
#include <winsock2.h>
//
#include <windows.h>

#include <stdexcept>
#include <string>

#include "tests/support/Loopback.h"

namespace qelvo::netfix {

namespace {

void StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        throw std::runtime_error("WSAStartup failed");
}

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(port));
    return a;
}

}  // namespace

int ConnectLoopback(int port) {
    StartWinsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in address = Loopback(port);
    if (s != INVALID_SOCKET &&
        connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return static_cast<int>(s);
    if (s != INVALID_SOCKET)
        closesocket(s);
    return -1;
}

ClosedPort::ClosedPort() {
    StartWinsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(0);
    int length = sizeof address;
    if (s == INVALID_SOCKET ||
        bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s != INVALID_SOCKET)
            closesocket(s);
        throw std::runtime_error("cannot bind a port on 127.0.0.1");
    }
    fd_ = static_cast<int>(s);
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
    closesocket(static_cast<SOCKET>(fd_));
}

}  // namespace qelvo::netfix
