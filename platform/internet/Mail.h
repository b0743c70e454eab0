#pragma once
// One mail message sent over SMTP, always with TLS: implicit (smtps, port 465) or STARTTLS
// that the server must offer (smtp, port 587); never a password or a message in the clear.
// The composition of the message is MailText.h's.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internet/Failure.h"

namespace qelvo::platform::internet {

/// The longest one message may take, connection, login and transfer included.
inline constexpr std::chrono::seconds kMailLimit{10};

/// The most of the server's replies taken in (the dialogue of one message is under 2 KB; a
/// server talking on past this is cut off) and the most of the last reply kept for the caller.
inline constexpr std::size_t kMaxMailReplyBytes = 64 * 1024;
inline constexpr std::size_t kMaxMailReplyKept = 512;

enum class MailSecurity {
    kImplicitTls,  // TLS from the first byte (smtps://)
    kStartTls,     // plain connection upgraded by STARTTLS before anything else is said
};

struct MailServer {
    std::string host;  // as Session::Connect takes it
    int port = 0;      // 1-65535, or 0: 465 for kImplicitTls, 587 for kStartTls
    MailSecurity security = MailSecurity::kImplicitTls;
    std::string user;  // "" = no login
    std::string password;
};

struct MailMessage {
    std::string from;             // IsMailAddress (MailText.h)
    std::vector<std::string> to;  // at least one, each IsMailAddress
    std::string subject;          // UTF-8
    std::string body;             // UTF-8, plain text
};

struct MailOutcome {
    enum class Result {
        kSent,     // the server took the message
        kRefused,  // the server answered with an error (a 4xx or 5xx reply: login, address...)
        kFailed,   // no such answer: `failure` says why
    };
    Result result = Result::kFailed;
    Failure failure = Failure::kNone;  // kNone unless kFailed
    int code = 0;       // the server's last reply code (250, 535, ...); 0 when none came
    std::string reply;  // its text without the code, lines joined by "\n", at most
                        // kMaxMailReplyKept bytes, as the server sent it (bytes, not checked)
};

/// Sends `message` (composed by ComposeMail, dated now) to `server` within `limit`; the
/// thread's Cancellation (Cancellation.h) ends it at once. The certificate is checked as for
/// HTTPS (the testing CA file of InternetTesting.h too). A bad host, port or address fails
/// with kInvalidRequest before anything is sent; a server without STARTTLS gets no login.
[[nodiscard]] MailOutcome SendMail(const MailServer& server, const MailMessage& message,
                                   std::chrono::milliseconds limit = kMailLimit);

}  // namespace qelvo::platform::internet
