// The simulator's interface (tools/qelvo-sim/SimServer.h) for the app tests of the Windows
// build under Wine: each SimServer is a Linux qelvo-sim process (the Linux build's, whose path
// CMake passes as QELVO_LINUX_SIM), started through Wine's own way of running a Unix program
// and driven over its control paths (/sim/scenario, /sim/member, /sim/requests, /sim/stop).
// Only what the portable app tests use is here; a call to anything else fails to link.

// winsock2.h must come before windows.h.
#include <winsock2.h>
//
#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::sim {

namespace {

// Wine's ntdll runs a Unix program: argv as Unix strings; wait = 0 returns at once.
using UnixSpawn = int(__cdecl*)(char* const argv[], int wait);

UnixSpawn FindUnixSpawn() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<UnixSpawn>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "__wine_unix_spawnvp")))
                 : nullptr;
}

// Single quotes for sh: the text as one word whatever it holds.
std::string ShellWord(std::string_view text) {
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string QueryValue(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.')
            out += static_cast<char>(c);
        else
            out += std::string("%") + kHex[c >> 4] + kHex[c & 15];
    }
    return out;
}

// One exchange with the simulator; the status and the body, or status 0 when it failed.
std::pair<int, std::string> Exchange(int port, const std::string& method,
                                     const std::string& target) {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started || port <= 0)
        return {0, {}};
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    if (s == INVALID_SOCKET ||
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        closesocket(s);
        return {0, {}};
    }
    const std::string request = method + " " + target +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string answer;
    char buffer[16384];
    for (int got; (got = recv(s, buffer, sizeof(buffer), 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    closesocket(s);
    const std::size_t headEnd = answer.find("\r\n\r\n");
    if (answer.size() < 12 || headEnd == std::string::npos)
        return {0, {}};
    return {std::atoi(answer.c_str() + 9), answer.substr(headEnd + 4)};
}

}  // namespace

struct SimServer::Impl {
    Options options;
    int port = 0;
    bool started = false;
    std::size_t cleared = 0;  // requests before the last ClearRequests
};

SimServer::SimServer() : SimServer(Options{}) {}

SimServer::SimServer(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

SimServer::~SimServer() {
    Stop();
}

bool SimServer::Start() {
    Impl& d = *impl_;
    if (d.started)
        return false;
    d.started = true;
    const UnixSpawn spawn = FindUnixSpawn();
    if (!spawn)
        return false;  // not under Wine: there is no Linux simulator to start
    static int serial = 0;
    const std::string portFile = "/tmp/qelvo-wine-sim-" + std::to_string(GetCurrentProcessId()) +
                                 "-" + std::to_string(++serial);
    std::string command =
        "exec " + ShellWord(QELVO_LINUX_SIM) + " --lifetime " +
        std::to_string(std::max<long long>(
            1, std::chrono::duration_cast<std::chrono::seconds>(d.options.lifetime).count())) +
        " --port " + std::to_string(d.options.port);
    if (!d.options.setCookie.empty())
        command += " --set-cookie " + ShellWord(d.options.setCookie);
    if (!d.options.autoCreateAccounts)
        command += " --no-auto-accounts";
    command += " >" + portFile + ".part </dev/null 2>&1";
    std::string sh = "/bin/sh", c = "-c";
    char* const argv[] = {sh.data(), c.data(), command.data(), nullptr};
    if (spawn(argv, 0) != 0)
        return false;
    // The first line is the port; the second, the base URL, shows the first is whole.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file("Z:" + portFile + ".part");
        std::string portLine, urlLine;
        if (std::getline(file, portLine) && std::getline(file, urlLine)) {
            d.port = std::atoi(portLine.c_str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DeleteFileA(("Z:" + portFile + ".part").c_str());
    return d.port > 0;
}

void SimServer::Stop() {
    if (impl_->port > 0)
        Exchange(impl_->port, "POST", "/sim/stop");
    impl_->port = 0;
}

int SimServer::Port() const {
    return impl_->port;
}

std::string SimServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

bool SimServer::SetScenario(std::string_view name) {
    return Exchange(impl_->port, "POST", "/sim/scenario?name=" + QueryValue(name)).first == 200;
}

void SimServer::SetMember(std::string path, std::string rawJson) {
    Exchange(impl_->port, "POST",
             "/sim/member?path=" + QueryValue(path) + "&json=" + QueryValue(rawJson));
}

void SimServer::RemoveMember(std::string path) {
    Exchange(impl_->port, "POST", "/sim/member?path=" + QueryValue(path));
}

std::vector<RecordedRequest> SimServer::Requests() const {
    std::vector<RecordedRequest> all;
    std::istringstream lines(Exchange(impl_->port, "GET", "/sim/requests").second);
    for (std::string line; std::getline(lines, line);)
        if (auto request = ParseRecordLine(line))
            all.push_back(std::move(*request));
    all.erase(all.begin(),
              all.begin() + static_cast<std::ptrdiff_t>(std::min(impl_->cleared, all.size())));
    return all;
}

void SimServer::ClearRequests() {
    impl_->cleared += Requests().size();
}

bool SimServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Requests().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace qelvo::sim
