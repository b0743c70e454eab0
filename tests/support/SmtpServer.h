#pragma once
// A small SMTP server on 127.0.0.1 for the mail tests: it speaks the dialogue of RFC 5321 with
// EHLO, STARTTLS (RFC 3207), AUTH PLAIN and LOGIN (RFC 4954), MAIL, RCPT, DATA and QUIT,
// records each session, and can instead be one of the hostile servers (silent, trickling, or
// talking without end). One connection at a time; it stops when destroyed.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestServer.h"

namespace qelvo::netfix {

struct SmtpOptions {
    enum class Security {
        kPlain,     // no TLS at all, and no STARTTLS offered
        kStartTls,  // plain until the client says STARTTLS
        kImplicit,  // TLS from the first byte
    };
    enum class Manner {
        kNormal,
        kSilent,   // accepts, says nothing, keeps the connection open
        kTrickle,  // a greeting of one byte each 100 ms, never a line end
        kEndless,  // "220-" greeting lines without end, as fast as the client reads
    };
    Security security = Security::kStartTls;
    Manner manner = Manner::kNormal;
    TlsIdentity identity;  // for kStartTls and kImplicit
    std::string user;      // with `password`: AUTH offered, and these alone accepted
    std::string password;
    int rcptCode = 250;  // the answer to every RCPT (550: refused)
};

/// What one connection did.
struct SmtpSession {
    bool tls = false;                   // TLS was on when the message came (or at the end)
    std::vector<std::string> commands;  // every command line in order (AUTH data lines too)
    bool loginTriedInClear = false;     // an AUTH came before TLS
    std::string authUser;               // the user and password of the last AUTH, decoded
    std::string authPassword;
    std::vector<std::string> envelope;  // MAIL FROM and RCPT TO lines as sent
    std::string message;                // the DATA, dot-unstuffed, without the final "."
};

class SmtpServer {
  public:
    explicit SmtpServer(SmtpOptions options);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    /// The sessions so far; the one in progress last, as far as it got.
    [[nodiscard]] std::vector<SmtpSession> Sessions() const;

    struct Link;

  private:
    void AcceptLoop();
    void Serve(Link& link, SmtpSession& session);
    void Hostile(int fd);
    void Record(const SmtpSession& session, bool done);

    SmtpOptions options_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<SmtpSession> sessions_;
    bool inProgress_ = false;
    std::thread acceptor_;
};

}  // namespace qelvo::netfix
