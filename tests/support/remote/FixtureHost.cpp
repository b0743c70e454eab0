// The Linux side of the wire tests of the Windows build: the test servers, the test PKI and the
// proxies run here, in a Linux process, and a Windows test program under Wine drives them over
// 127.0.0.1 (RemoteFixtures.cpp). A test server's handler stays in the test program: each
// request is sent there and its reply comes back, so a test reads the same either way.
//
//   fixture-host PORT_FILE LIFETIME_SECONDS
//
// Writes its port into PORT_FILE once it listens and stops by itself after LIFETIME_SECONDS.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/Loopback.h"
#include "tests/support/ProxyProcesses.h"
#include "tests/support/SocksRecorder.h"
#include "tests/support/TestPki.h"
#include "tests/support/TestServer.h"
#include "tests/support/remote/Frames.h"

namespace qelvo::netfix::remote {
namespace {

class Link {
  public:
    explicit Link(int fd) : fd_(fd) {}
    ~Link() { close(fd_); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    std::optional<Frame> Read() {
        return ReadFrame([this](char* buffer, std::size_t n) {
            while (n > 0) {
                const ssize_t got = read(fd_, buffer, n);
                if (got <= 0)
                    return false;
                buffer += got;
                n -= static_cast<std::size_t>(got);
            }
            return true;
        });
    }

    void Write(const Frame& frame) {
        const std::string bytes = Encode(frame);
        std::lock_guard lock(writing_);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (put <= 0)
                return;
            at += static_cast<std::size_t>(put);
        }
    }

  private:
    int fd_;
    std::mutex writing_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ServePki(Link& link) {
    const TestPki& pki = TestPki::Get();
    link.Write({"pki", ReadFile(pki.caFile), pki.good.certPem, pki.good.keyPem, pki.otherCa.certPem,
                pki.otherCa.keyPem, pki.expired.certPem, pki.expired.keyPem, pki.wrongHost.certPem,
                pki.wrongHost.keyPem});
}

// Replies from the test program, by request id; a gone program answers every waiter with
// nothing (an empty reply closes the connection).
class Replies {
  public:
    Reply Await(const std::string& id, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return gone_ || replies_.count(id) > 0; });
        auto found = replies_.find(id);
        if (found == replies_.end()) {
            Reply close;
            close.closeAfter = true;
            return close;
        }
        Reply reply = found->second;
        replies_.erase(found);
        return reply;
    }
    void Put(const std::string& id, Reply reply) {
        std::lock_guard lock(mutex_);
        replies_[id] = std::move(reply);
        changed_.notify_all();
    }
    void Gone() {
        std::lock_guard lock(mutex_);
        gone_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Reply> replies_;
    bool gone_ = false;
};

Frame Answer(const TestServer& server, const Frame& query) {
    const std::string& what = query.at(1);
    if (what == "requests") {
        Frame answer{"answer"};
        for (const std::string& r : server.Requests())
            answer.push_back(r);
        return answer;
    }
    if (what == "received")
        return {"answer", server.Received()};
    if (what == "connections")
        return {"answer", std::to_string(server.Connections())};
    if (what == "endings") {
        Frame answer{"answer"};
        for (const TestServer::EndedBy e : server.Endings())
            answer.push_back(e == TestServer::EndedBy::kClient ? "client" : "server");
        return answer;
    }
    if (what == "await") {
        const bool closed = server.AwaitClosed(std::chrono::milliseconds(std::stol(query.at(2))));
        return {"answer", closed ? "1" : "0"};
    }
    return {"answer"};
}

void ServeServer(Link& link, const Frame& open) {
    const auto lifetime = std::chrono::seconds(std::stol(open.at(1)));
    Replies replies;
    std::atomic<int> nextId{0};
    TestServer::Handler handler = [&](const std::string& request) {
        const std::string id = std::to_string(nextId++);
        link.Write({"request", id, request});
        return replies.Await(id, lifetime);
    };
    std::unique_ptr<TestServer> server =
        open.at(2).empty()
            ? std::make_unique<TestServer>(handler, lifetime)
            : std::make_unique<TestServer>(TlsIdentity{open.at(2), open.at(3)}, handler, lifetime);
    link.Write({"port", std::to_string(server->port())});
    while (auto frame = link.Read()) {
        if (frame->at(0) == "reply" && frame->size() >= 2)
            replies.Put(frame->at(1), ReplyFromFrame(*frame));
        else if (frame->at(0) == "query" && frame->size() >= 2)
            link.Write(Answer(*server, *frame));
    }
    replies.Gone();
    server.reset();  // joins the connection threads, which may still wait on `replies`
}

template <typename Fixture>
void ServeProcess(Link& link, const Frame& open) {
    Fixture fixture(std::chrono::seconds(std::stol(open.at(1))));
    link.Write({"port", std::to_string(fixture.port())});
    while (link.Read()) {
    }
}

void ServeSocks(Link& link, const Frame& open) {
    SocksRecorder socks(std::chrono::seconds(std::stol(open.at(1))));
    link.Write({"port", std::to_string(socks.port())});
    while (auto frame = link.Read()) {
        Frame answer{"answer"};
        for (const std::string& r : socks.ConnectRequests())
            answer.push_back(r);
        link.Write(answer);
    }
}

void Serve(int fd) {
    Link link(fd);
    const auto open = link.Read();
    if (!open || open->empty())
        return;
    try {
        const std::string& kind = open->at(0);
        if (kind == "pki")
            ServePki(link);
        else if (kind == "server" && open->size() >= 4)
            ServeServer(link, *open);
        else if (kind == "qelvo-tinyproxy" && open->size() >= 2)
            ServeProcess<Tinyproxy>(link, *open);
        else if (kind == "qelvo-microsocks" && open->size() >= 2)
            ServeProcess<Microsocks>(link, *open);
        else if (kind == "socks" && open->size() >= 2)
            ServeSocks(link, *open);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fixture-host: %s: %s\n", open->at(0).c_str(), e.what());
    }
}

}  // namespace
}  // namespace qelvo::netfix::remote

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fixture-host PORT_FILE LIFETIME_SECONDS\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::stol(argv[2]));

    qelvo::netfix::Listener listener;
    try {
        listener = qelvo::netfix::ListenLoopback(64, "fixture-host");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // Written whole under another name first, so that a reader never sees half a number.
    const std::string portFile = argv[1];
    std::ofstream(portFile + ".new") << listener.port << "\n";
    std::rename((portFile + ".new").c_str(), portFile.c_str());

    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{listener.fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        const int fd = accept(listener.fd, nullptr, nullptr);
        if (fd >= 0)
            std::thread(qelvo::netfix::remote::Serve, fd).detach();
    }
    // Fixtures still open end with the process; each proxy child has its own watchdog.
    return 0;
}
