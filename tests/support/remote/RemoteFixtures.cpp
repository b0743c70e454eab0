// The network fixtures of the Windows build: the same classes as on Linux, served by the fixture
// host, a Linux process reached over 127.0.0.1 (FixtureHost.cpp). A Windows program under Wine
// can neither link OpenSSL nor start tinyproxy, yet its requests must meet the same servers.
// The host's port is in the file named by QELVO_FIXTURE_HOST_FILE (the CTest fixture sets it).

// winsock2.h must come before windows.h.
#include <winsock2.h>
//
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "tests/support/ProxyProcesses.h"
#include "tests/support/SocksRecorder.h"
#include "tests/support/TestPki.h"
#include "tests/support/TestServer.h"
#include "tests/support/remote/Frames.h"

namespace qelvo::netfix {

namespace {

using remote::Frame;

int HostPort() {
    static const int port = [] {
        const char* file = std::getenv("QELVO_FIXTURE_HOST_FILE");
        int found = 0;
        if (file != nullptr)
            std::ifstream(file) >> found;
        return found;
    }();
    if (port <= 0)
        throw std::runtime_error("no fixture host: QELVO_FIXTURE_HOST_FILE names no port file");
    return port;
}

// One fixture's connection to the host; closing it ends the fixture there.
class HostLink {
  public:
    explicit HostLink(const Frame& open) {
        const int connected = ConnectLoopback(HostPort());
        if (connected < 0)
            throw std::runtime_error("cannot reach the fixture host");
        socket_ = static_cast<SOCKET>(connected);
        Write(open);
    }
    ~HostLink() { closesocket(socket_); }
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    std::optional<Frame> Read() {
        return remote::ReadFrame([this](char* buffer, std::size_t n) {
            while (n > 0) {
                const int got = recv(socket_, buffer, static_cast<int>(n), 0);
                if (got <= 0)
                    return false;
                buffer += got;
                n -= static_cast<std::size_t>(got);
            }
            return true;
        });
    }

    Frame Expect(const char* kind) {
        auto frame = Read();
        if (!frame || frame->empty() || frame->at(0) != kind)
            throw std::runtime_error(std::string("fixture host: no ") + kind);
        return *frame;
    }

    void Write(const Frame& frame) {
        const std::string bytes = remote::Encode(frame);
        std::lock_guard lock(writing_);
        for (std::size_t at = 0; at < bytes.size();) {
            const int put =
                send(socket_, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
            if (put <= 0)
                return;
            at += static_cast<std::size_t>(put);
        }
    }

    /// Ends the conversation from this side; a Read in another thread then returns nullopt.
    void Shutdown() { shutdown(socket_, SD_BOTH); }

    /// The fixture's port from the host's first answer.
    int Port() { return std::stoi(Expect("port").at(1)); }

  private:
    SOCKET socket_ = INVALID_SOCKET;
    std::mutex writing_;
};

// The fixtures whose classes have no member to hold a link keep it here, by object.
std::mutex linksMutex;
std::map<const void*, std::unique_ptr<HostLink>> links;

HostLink& Keep(const void* owner, std::unique_ptr<HostLink> link) {
    std::lock_guard lock(linksMutex);
    return *(links[owner] = std::move(link));
}

HostLink& LinkOf(const void* owner) {
    std::lock_guard lock(linksMutex);
    return *links.at(owner);
}

void Drop(const void* owner) {
    std::lock_guard lock(linksMutex);
    links.erase(owner);
}

}  // namespace

// --- the test server ---------------------------------------------------------------------

// Here the whole server lives in the host; this is the link to it. Requests arrive from the
// host on the reader thread, which runs the handler; questions about the server's state go to
// the host, which alone knows it.
struct TestServer::Tls {
    Tls(const Frame& open, bool secure) : link(open), secure(secure) {}
    HostLink link;
    bool secure;

    std::mutex asking;  // one question at a time
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Frame> answer;
    bool gone = false;

    Frame Ask(const Frame& question) {
        std::lock_guard one(asking);
        link.Write(question);
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return answer.has_value() || gone; });
        if (!answer)
            throw std::runtime_error("fixture host: the server is gone");
        Frame got = std::move(*answer);
        answer.reset();
        return got;
    }
};

TestServer::TestServer(Handler handler, std::chrono::seconds lifetime)
    : TestServer(TlsIdentity{}, std::move(handler), lifetime) {}

TestServer::TestServer(const TlsIdentity& identity, Handler handler, std::chrono::seconds lifetime)
    : handler_(std::move(handler)) {
    tls_ = std::make_unique<Tls>(
        Frame{"server", std::to_string(lifetime.count()), identity.certPem, identity.keyPem},
        !identity.certPem.empty());
    port_ = tls_->link.Port();
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

void TestServer::AcceptLoop() {
    while (auto frame = tls_->link.Read()) {
        if (frame->size() >= 3 && frame->at(0) == "request") {
            tls_->link.Write(remote::ReplyFrame(frame->at(1), handler_(frame->at(2))));
        } else if (!frame->empty() && frame->at(0) == "answer") {
            std::lock_guard lock(tls_->mutex);
            tls_->answer = std::move(*frame);
            tls_->answered.notify_all();
        }
    }
    std::lock_guard lock(tls_->mutex);
    tls_->gone = true;
    tls_->answered.notify_all();
}

TestServer::~TestServer() {
    tls_->link.Shutdown();
    acceptor_.join();
}

std::string TestServer::Url(std::string_view path) const {
    return std::string(tls_->secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

std::vector<std::string> TestServer::Requests() const {
    const Frame answer = tls_->Ask({"query", "requests"});
    return {answer.begin() + 1, answer.end()};
}

std::string TestServer::Received() const {
    return tls_->Ask({"query", "received"}).at(1);
}

int TestServer::Connections() const {
    return std::stoi(tls_->Ask({"query", "connections"}).at(1));
}

std::vector<TestServer::EndedBy> TestServer::Endings() const {
    std::vector<EndedBy> endings;
    const Frame answer = tls_->Ask({"query", "endings"});
    for (std::size_t i = 1; i < answer.size(); ++i)
        endings.push_back(answer[i] == "client" ? EndedBy::kClient : EndedBy::kServer);
    return endings;
}

bool TestServer::AwaitClosed(std::chrono::milliseconds limit) const {
    return tls_->Ask({"query", "await", std::to_string(limit.count())}).at(1) == "1";
}

// --- certificates ------------------------------------------------------------------------

const TestPki& TestPki::Get() {
    // The CA file is written here, where the client library can open it by a Windows path.
    struct Made {
        TestPki pki;
        Made() {
            HostLink link(Frame{"pki"});
            const Frame f = link.Expect("pki");
            pki.good = {f.at(2), f.at(3)};
            pki.otherCa = {f.at(4), f.at(5)};
            pki.expired = {f.at(6), f.at(7)};
            pki.wrongHost = {f.at(8), f.at(9)};
            char temp[MAX_PATH];
            GetTempPathA(MAX_PATH, temp);
            pki.caFile = std::string(temp) + "qelvo-test-ca-" +
                         std::to_string(GetCurrentProcessId()) + ".pem";
            std::ofstream(pki.caFile, std::ios::binary) << f.at(1);
        }
        ~Made() { std::remove(pki.caFile.c_str()); }
    };
    static const Made made;
    return made.pki;
}

// --- proxies -----------------------------------------------------------------------------

ChildProcess::~ChildProcess() = default;  // never made here: the host starts the proxies

ProxyProcess::ProxyProcess(const char* stem, const CommandLine&, std::chrono::seconds lifetime) {
    port_ = Keep(this, std::make_unique<HostLink>(Frame{stem, std::to_string(lifetime.count())}))
                .Port();
}

ProxyProcess::~ProxyProcess() {
    Drop(this);
}

SocksRecorder::SocksRecorder(std::chrono::seconds lifetime) {
    port_ = Keep(this, std::make_unique<HostLink>(Frame{"socks", std::to_string(lifetime.count())}))
                .Port();
}

SocksRecorder::~SocksRecorder() {
    Drop(this);
}

std::vector<std::string> SocksRecorder::ConnectRequests() const {
    HostLink& link = LinkOf(this);
    link.Write({"query"});
    const auto answer = link.Read();
    if (!answer)
        return {};
    return {answer->begin() + 1, answer->end()};
}

}  // namespace qelvo::netfix
