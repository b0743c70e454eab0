// One mail message over SMTP against the recording SMTP server on 127.0.0.1: what goes on the
// wire, what the caller learns of the server's answer, and the bounds against hostile servers.

#include "platform/internet/Mail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/internet/Cancellation.h"
#include "platform/internet/InternetTesting.h"
#include "tests/support/SmtpServer.h"
#include "tests/support/TestPki.h"

namespace qelvo::platform::internet {

void PrintTo(Failure failure, std::ostream* os) {
    static constexpr const char* kNames[] = {
        "kNone",     "kInvalidRequest", "kCouldNotConnect", "kTlsFailed", "kCertificateRefused",
        "kTimedOut", "kAnswerTooLarge", "kMalformedAnswer", "kCancelled", "kOther"};
    *os << kNames[static_cast<int>(failure)];
}

namespace {

using netfix::SmtpOptions;
using netfix::SmtpServer;
using netfix::TestPki;
using Result = MailOutcome::Result;
using Security = SmtpOptions::Security;
using Manner = SmtpOptions::Manner;

class MailTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::SetCaFile(TestPki::Get().caFile); }
    void TearDown() override { testing::SetCaFile(""); }

    static SmtpOptions Options(Security security) {
        SmtpOptions options;
        options.security = security;
        options.identity = TestPki::Get().good;
        options.user = "robot@example.com";
        options.password = "p\xC3\xA4ss word";
        return options;
    }
    static MailServer Server(const SmtpServer& fake, MailSecurity security) {
        return {.host = "127.0.0.1",
                .port = fake.port(),
                .security = security,
                .user = "robot@example.com",
                .password = "p\xC3\xA4ss word"};
    }
    static MailMessage Message() {
        return {.from = "robot@example.com",
                .to = {"me@example.com", "you@example.cn"},
                .subject = "Qelvo \xE6\xA3\x80\xE6\xB5\x8B",
                .body = "Done.\n.hidden dot\nTotal 42"};
    }
};

// Both ways of TLS: the login and the message only inside it, the envelope as given, the text
// as composed, the server's last word for the caller.
TEST_F(MailTest, SendsInsideTls) {
    struct Case {
        const char* name;
        Security fake;
        MailSecurity client;
    };
    const Case cases[] = {
        {"implicit TLS", Security::kImplicit, MailSecurity::kImplicitTls},
        {"STARTTLS", Security::kStartTls, MailSecurity::kStartTls},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer fake(Options(c.fake));
        const MailOutcome outcome = SendMail(Server(fake, c.client), Message());
        EXPECT_EQ(outcome.result, Result::kSent);
        EXPECT_EQ(outcome.failure, Failure::kNone);
        EXPECT_EQ(outcome.code, 250);
        EXPECT_EQ(outcome.reply, "2.0.0 OK queued as 4711");
        const auto sessions = fake.Sessions();
        ASSERT_EQ(sessions.size(), 1u);
        const auto& session = sessions[0];
        EXPECT_TRUE(session.tls);
        EXPECT_FALSE(session.loginTriedInClear);
        EXPECT_EQ(session.authUser, "robot@example.com");
        EXPECT_EQ(session.authPassword, "p\xC3\xA4ss word");
        EXPECT_EQ(session.envelope, (std::vector<std::string>{"MAIL FROM:<robot@example.com>",
                                                              "RCPT TO:<me@example.com>",
                                                              "RCPT TO:<you@example.cn>"}));
        // The Date line first, then the rest as ComposeMail writes it; the line that starts
        // with a dot arrives whole (the client doubled it, the server took it back).
        const std::string& text = session.message;
        EXPECT_EQ(text.rfind("Date: ", 0), 0u) << text;
        const std::string rest =
            "From: robot@example.com\r\n"
            "To: me@example.com, you@example.cn\r\n"
            "Subject: =?UTF-8?Q?Qelvo_=E6=A3=80=E6=B5=8B?=\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "Done.\r\n"
            ".hidden dot\r\n"
            "Total 42\r\n";
        EXPECT_EQ(text.substr(text.find("\r\n") + 2), rest);
    }
}

// The server said no: its own code and words reach the caller.
TEST_F(MailTest, RefusalsKeepTheServersReply) {
    {
        SmtpServer fake(Options(Security::kImplicit));
        MailServer server = Server(fake, MailSecurity::kImplicitTls);
        server.password = "wrong";
        const MailOutcome outcome = SendMail(server, Message());
        EXPECT_EQ(outcome.result, Result::kRefused);
        EXPECT_EQ(outcome.code, 535);
        EXPECT_EQ(outcome.reply, "5.7.8 Authentication credentials invalid");
        ASSERT_EQ(fake.Sessions().size(), 1u);
        EXPECT_TRUE(fake.Sessions()[0].envelope.empty());
    }
    {
        SmtpOptions options = Options(Security::kStartTls);
        options.rcptCode = 550;
        SmtpServer fake(options);
        const MailOutcome outcome = SendMail(Server(fake, MailSecurity::kStartTls), Message());
        EXPECT_EQ(outcome.result, Result::kRefused);
        EXPECT_EQ(outcome.code, 550);
        EXPECT_EQ(outcome.reply, "5.1.1 No such mailbox here");
        ASSERT_EQ(fake.Sessions().size(), 1u);
        EXPECT_TRUE(fake.Sessions()[0].message.empty());
    }
}

// No TLS, no login: a server that offers no STARTTLS, a plain port for implicit TLS, a
// certificate nobody trusts. Nothing of the login or the message reaches the server.
TEST_F(MailTest, WithoutTrustedTlsNothingIsSaid) {
    struct Case {
        const char* name;
        Security fake;
        bool untrustedCertificate;
        MailSecurity client;
        Failure failure;
    };
    const Case cases[] = {
        {"no STARTTLS offered", Security::kPlain, false, MailSecurity::kStartTls,
         Failure::kTlsFailed},
        {"implicit TLS to a plain server", Security::kPlain, false, MailSecurity::kImplicitTls,
         Failure::kTlsFailed},
        {"STARTTLS with an untrusted certificate", Security::kStartTls, true,
         MailSecurity::kStartTls, Failure::kCertificateRefused},
        {"implicit TLS with an untrusted certificate", Security::kImplicit, true,
         MailSecurity::kImplicitTls, Failure::kCertificateRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpOptions options = Options(c.fake);
        if (c.untrustedCertificate)
            options.identity = TestPki::Get().otherCa;
        SmtpServer fake(options);
        const MailOutcome outcome =
            SendMail(Server(fake, c.client), Message(), std::chrono::seconds(5));
        EXPECT_EQ(outcome.result, Result::kFailed);
        EXPECT_EQ(outcome.failure, c.failure);
        for (const auto& session : fake.Sessions()) {
            EXPECT_FALSE(session.loginTriedInClear);
            EXPECT_TRUE(session.authPassword.empty());
            EXPECT_TRUE(session.envelope.empty());
        }
    }
}

// A server that never ends its dialogue costs the caller the time limit at most, or the reply
// budget; it never holds the caller.
TEST_F(MailTest, HostileServersAreBounded) {
    struct Case {
        const char* name;
        Manner manner;
        Failure failure;
    };
    const Case cases[] = {
        {"silent", Manner::kSilent, Failure::kTimedOut},
        {"trickling", Manner::kTrickle, Failure::kTimedOut},
        {"talking without end", Manner::kEndless, Failure::kAnswerTooLarge},
    };
    const auto limit = std::chrono::milliseconds(1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpOptions options = Options(Security::kStartTls);
        options.manner = c.manner;
        SmtpServer fake(options);
        const auto start = std::chrono::steady_clock::now();
        const MailOutcome outcome =
            SendMail(Server(fake, MailSecurity::kStartTls), Message(), limit);
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit + std::chrono::seconds(3));
        EXPECT_EQ(outcome.result, Result::kFailed);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_LE(outcome.reply.size(), kMaxMailReplyKept);
    }
}

// Removed unfinished, an SMTP transfer would still end its message and wait for the server's
// answer; a cancel must not.
TEST_F(MailTest, CancelEndsTheDialogueAtOnce) {
    SmtpOptions options = Options(Security::kStartTls);
    options.manner = Manner::kSilent;
    SmtpServer fake(options);
    Cancellation cancellation;
    std::thread canceller([&] {
        while (fake.Sessions().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancellation.Cancel();
    });
    MailOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    {
        CancellationScope scope(cancellation);
        outcome =
            SendMail(Server(fake, MailSecurity::kStartTls), Message(), std::chrono::minutes(5));
    }
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(outcome.result, Result::kFailed);
    EXPECT_EQ(outcome.failure, Failure::kCancelled);
}

// Bad arguments fail before anything connects.
TEST_F(MailTest, BadArgumentsNeverConnect) {
    SmtpServer fake(Options(Security::kImplicit));
    MailServer badHost = Server(fake, MailSecurity::kImplicitTls);
    badHost.host = "127.0.0.1/x";
    MailServer badPort = Server(fake, MailSecurity::kImplicitTls);
    badPort.port = 70000;
    MailMessage badFrom = Message();
    badFrom.from = "robot@example.com\r\nBcc: spy@evil.invalid";
    MailMessage noOne = Message();
    noOne.to.clear();
    const std::pair<MailServer, MailMessage> cases[] = {
        {badHost, Message()},
        {badPort, Message()},
        {Server(fake, MailSecurity::kImplicitTls), badFrom},
        {Server(fake, MailSecurity::kImplicitTls), noOne},
    };
    for (const auto& [server, message] : cases) {
        const MailOutcome outcome = SendMail(server, message);
        EXPECT_EQ(outcome.result, Result::kFailed);
        EXPECT_EQ(outcome.failure, Failure::kInvalidRequest);
    }
    EXPECT_TRUE(fake.Sessions().empty());
}

}  // namespace
}  // namespace qelvo::platform::internet
