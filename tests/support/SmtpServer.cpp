#include "tests/support/SmtpServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

#include "tests/support/Loopback.h"

namespace qelvo::netfix {

namespace {

constexpr int kPollMs = 50;

std::string DecodeBase64(const std::string& text) {
    std::string out(text.size(), '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return {};
    out.resize(static_cast<std::size_t>(n));
    // EVP_DecodeBlock counts the padding's zero bytes too.
    std::size_t pad = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        ++pad;
    out.resize(out.size() - std::min(pad, out.size()));
    return out;
}

bool StartsWithNoCase(const std::string& line, std::string_view prefix) {
    if (line.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

// One connection, plain until Upgrade.
struct SmtpServer::Link {
    int fd;
    const std::atomic<bool>& stop;
    SSL* ssl = nullptr;
    std::string buffer;

    Link(int socket, const std::atomic<bool>& stopFlag) : fd(socket), stop(stopFlag) {}
    ~Link() {
        if (ssl != nullptr) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        close(fd);
    }

    bool Wait() const {
        pollfd p{fd, POLLIN, 0};
        while (!stop) {
            if (ssl != nullptr && SSL_pending(ssl) > 0)
                return true;
            if (poll(&p, 1, kPollMs) > 0)
                return true;
        }
        return false;
    }

    bool Upgrade(SSL_CTX* ctx) {
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        return SSL_accept(ssl) == 1;
    }

    bool Write(std::string_view bytes) {
        if (ssl != nullptr)
            return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next line without its CR LF; nullopt at the end of the connection or when stopped.
    std::optional<std::string> Line() {
        for (;;) {
            const auto end = buffer.find("\r\n");
            if (end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return line;
            }
            if (!Wait())
                return std::nullopt;
            char chunk[4096];
            const int n = ssl != nullptr ? SSL_read(ssl, chunk, sizeof chunk)
                                         : static_cast<int>(recv(fd, chunk, sizeof chunk, 0));
            if (n <= 0)
                return std::nullopt;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
};

SmtpServer::SmtpServer(SmtpOptions options) : options_(std::move(options)) {
    signal(SIGPIPE, SIG_IGN);
    if (options_.security != SmtpOptions::Security::kPlain) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        const TlsIdentity& id = options_.identity;
        BIO* certBio = BIO_new_mem_buf(id.certPem.data(), static_cast<int>(id.certPem.size()));
        BIO* keyBio = BIO_new_mem_buf(id.keyPem.data(), static_cast<int>(id.keyPem.size()));
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        const bool ok = ctx != nullptr && cert != nullptr && key != nullptr &&
                        SSL_CTX_use_certificate(ctx, cert) == 1 &&
                        SSL_CTX_use_PrivateKey(ctx, key) == 1;
        X509_free(cert);
        EVP_PKEY_free(key);
        BIO_free(certBio);
        BIO_free(keyBio);
        ctx_ = ctx;
        if (!ok)
            throw std::runtime_error("SmtpServer: unusable TLS identity");
    }
    const Listener listener = ListenLoopback(8, "SmtpServer");
    listenFd_ = listener.fd;
    port_ = listener.port;
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

SmtpServer::~SmtpServer() {
    stop_ = true;
    acceptor_.join();
    close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<SmtpSession> SmtpServer::Sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

void SmtpServer::Record(const SmtpSession& session, bool done) {
    std::lock_guard lock(mutex_);
    if (inProgress_)
        sessions_.back() = session;
    else
        sessions_.push_back(session);
    inProgress_ = !done;
}

void SmtpServer::AcceptLoop() {
    pollfd p{listenFd_, POLLIN, 0};
    while (!stop_) {
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        if (options_.manner != SmtpOptions::Manner::kNormal) {
            Hostile(fd);
            continue;
        }
        SmtpSession session;
        {
            Link link(fd, stop_);
            Serve(link, session);
        }
        Record(session, true);
    }
}

void SmtpServer::Hostile(int fd) {
    Link link(fd, stop_);
    Record({}, true);
    const auto clientGone = [&] {
        pollfd p{fd, POLLIN, 0};
        char byte;
        return poll(&p, 1, 0) > 0 && recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    };
    const std::string line = "220-the greeting goes on and on and on\r\n";
    while (!stop_ && !clientGone()) {
        switch (options_.manner) {
            case SmtpOptions::Manner::kSilent:
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
                break;
            case SmtpOptions::Manner::kTrickle:
                if (!link.Write("2"))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                break;
            default:
                if (!link.Write(line))
                    return;
                break;
        }
    }
}

void SmtpServer::Serve(Link& link, SmtpSession& session) {
    using Security = SmtpOptions::Security;
    SSL_CTX* ctx = static_cast<SSL_CTX*>(ctx_);
    if (options_.security == Security::kImplicit) {
        if (!link.Upgrade(ctx))
            return;
        session.tls = true;
    }
    const bool auth = !options_.user.empty();
    if (!link.Write("220 sim.invalid ESMTP ready\r\n"))
        return;
    while (auto line = link.Line()) {
        session.commands.push_back(*line);
        Record(session, false);
        std::string answer;
        if (StartsWithNoCase(*line, "EHLO")) {
            answer = "250-sim.invalid\r\n";
            if (options_.security == Security::kStartTls && !session.tls)
                answer += "250-STARTTLS\r\n";
            if (auth)
                answer += "250-AUTH PLAIN LOGIN\r\n";
            answer += "250 8BITMIME\r\n";
        } else if (StartsWithNoCase(*line, "STARTTLS") &&
                   options_.security == Security::kStartTls && !session.tls) {
            if (!link.Write("220 go ahead\r\n") || !link.Upgrade(ctx))
                return;
            session.tls = true;
            continue;
        } else if (StartsWithNoCase(*line, "AUTH PLAIN")) {
            session.loginTriedInClear |= !session.tls;
            std::string data = line->size() > 11 ? line->substr(11) : "";
            if (data.empty()) {
                link.Write("334 \r\n");
                auto next = link.Line();
                if (!next)
                    return;
                session.commands.push_back(*next);
                data = *next;
            }
            // authzid NUL user NUL password
            const std::string plain = DecodeBase64(data);
            const auto first = plain.find('\0');
            const auto second = plain.find('\0', first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                session.authUser = plain.substr(first + 1, second - first - 1);
                session.authPassword = plain.substr(second + 1);
            }
            answer = session.authUser == options_.user && session.authPassword == options_.password
                         ? "235 2.7.0 Authentication successful\r\n"
                         : "535 5.7.8 Authentication credentials invalid\r\n";
        } else if (StartsWithNoCase(*line, "AUTH LOGIN")) {
            session.loginTriedInClear |= !session.tls;
            link.Write("334 VXNlcm5hbWU6\r\n");
            auto user = link.Line();
            if (!user)
                return;
            link.Write("334 UGFzc3dvcmQ6\r\n");
            auto password = link.Line();
            if (!password)
                return;
            session.authUser = DecodeBase64(*user);
            session.authPassword = DecodeBase64(*password);
            answer = session.authUser == options_.user && session.authPassword == options_.password
                         ? "235 2.7.0 Authentication successful\r\n"
                         : "535 5.7.8 Authentication credentials invalid\r\n";
        } else if (StartsWithNoCase(*line, "MAIL FROM:")) {
            session.envelope.push_back(*line);
            answer = "250 2.1.0 OK\r\n";
        } else if (StartsWithNoCase(*line, "RCPT TO:")) {
            session.envelope.push_back(*line);
            answer = options_.rcptCode == 250
                         ? "250 2.1.5 OK\r\n"
                         : std::to_string(options_.rcptCode) + " 5.1.1 No such mailbox here\r\n";
        } else if (StartsWithNoCase(*line, "DATA")) {
            if (!link.Write("354 End data with <CR><LF>.<CR><LF>\r\n"))
                return;
            std::string message;
            while (auto data = link.Line()) {
                if (*data == ".")
                    break;
                message += (data->rfind("..", 0) == 0 ? data->substr(1) : *data) + "\r\n";
            }
            session.message = message;
            answer = "250 2.0.0 OK queued as 4711\r\n";
        } else if (StartsWithNoCase(*line, "QUIT")) {
            link.Write("221 2.0.0 Bye\r\n");
            return;
        } else if (StartsWithNoCase(*line, "RSET") || StartsWithNoCase(*line, "NOOP")) {
            answer = "250 2.0.0 OK\r\n";
        } else {
            answer = "502 5.5.2 Command not recognised\r\n";
        }
        Record(session, false);
        if (!link.Write(answer))
            return;
    }
}

}  // namespace qelvo::netfix
