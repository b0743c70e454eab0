// The channels that sign (DingTalk's robot, Feishu's bot) and mail: their URL forms, the
// signatures the simulator's fakes check, and mail against the recording SMTP server.

// Calls name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include "app/notify/ChannelForms.h"
#include "app/notify/Notify.h"
#include "platform/crypto/Hmac.h"
#include "platform/internet/InternetTesting.h"
#include "tests/support/SmtpServer.h"
#include "tests/support/TestPki.h"
#include "text/Base64.h"
#include "text/UrlEncode.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// One line of what a URL was read as, or its problem.
std::string Read(const std::string& url) {
    const ChannelCheck check = ParseChannelUrl(url);
    if (!check.channel)
        return "problem: " + check.problem;
    const ParsedChannel& c = *check.channel;
    std::string line = std::string(c.form->scheme) + " " + c.base.host +
                       (c.base.port ? ":" + std::to_string(c.base.port) : "") + " key=" + c.key;
    if (!c.secret.empty())
        line += " secret=" + c.secret;
    if (!c.user.empty() || !c.password.empty())
        line += " login=" + c.user + ":" + c.password;
    if (!c.from.empty())
        line += " from=" + c.from + (c.implicitTls ? " tls" : " starttls");
    for (const std::string& target : c.targets)
        line += " to=" + target;
    return line;
}

TEST(SignedChannelUrl, FormsKeysAndProblems) {
    struct Case {
        const char* url;
        const char* read;  // Read(url), or the beginning of its problem
    } cases[] = {
        {"dingtalk://abc123", "dingtalk oapi.dingtalk.com key=abc123"},
        {"dingtalk://SECx9@abc123/13800000000/13900000000",
         "dingtalk oapi.dingtalk.com key=abc123 secret=SECx9 to=13800000000 to=13900000000"},
        {"dingtalk://abc123?secret=SECx9&host=http://relay.example:8080",
         "dingtalk relay.example:8080 key=abc123 secret=SECx9"},
        {"feishu://sec%2Fret@0f1e-2d3c", "feishu open.feishu.cn key=0f1e-2d3c secret=sec/ret"},
        {"dingtalk://SECx9@",
         "problem: This DingTalk robot URL (dingtalk://) lacks its access token."},
        {"feishu://", "problem: This Feishu bot URL (feishu://) lacks its hook token."},
        {"feishu://a%2Fb", "problem: The key of this Feishu bot URL holds a character"},
        // Mail: the host is the SMTP server; mailto:// STARTTLS, mailtos:// TLS from the start.
        {"mailto://me@example.com:p%40ss@smtp.example.com",
         "mailto smtp.example.com key= login=me@example.com:p@ss from=me@example.com starttls "
         "to=me@example.com"},
        {"mailtos://robot:pw@smtp.example.com:2465/a@example.com?from=robot@example.com&to=b@"
         "example.cn,c@example.cn",
         "mailtos smtp.example.com:2465 key= login=robot:pw from=robot@example.com tls "
         "to=a@example.com to=b@example.cn to=c@example.cn"},
        {"mailto://smtp.example.com?from=r@example.com&mode=ssl",
         "mailto smtp.example.com key= from=r@example.com tls to=r@example.com"},
        {"mailtos://smtp.example.com?from=r@example.com&user=u&pass=p&mode=starttls",
         "mailtos smtp.example.com key= login=u:p from=r@example.com starttls to=r@example.com"},
        {"mailto://robot:pw@smtp.example.com", "problem: This e-mail URL lacks its sender"},
        {"mailto://smtp.example.com?from=r@example.com&mode=insecure",
         "problem: This e-mail URL asks for mode=insecure: only ssl or starttls"},
        {"mailto://smtp.example.com?from=r@example.com&to=x%0D%0ABcc:y@z",
         "problem: An address of this e-mail URL is no mail address"},
        {"mailto://me@example.com:pw@", "problem: This e-mail URL (mailto://) lacks its host."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string read = Read(c.url);
        EXPECT_TRUE(read.starts_with(c.read)) << read;
    }
    for (const char* url : {"dingtalk://SECsecret9@tokentoken99/13800000000",
                            "mailtos://me@example.com:hunter2@smtp.example.com?to=a@example.com"}) {
        const std::string masked = MaskedUrl(url);
        SCOPED_TRACE(masked);
        for (const char* secret : {"SECsecret9", "tokentoken99", "hunter2", "13800000000"})
            EXPECT_EQ(masked.find(secret), std::string::npos);
    }
}

std::string Signature(std::string_view key, std::string_view message) {
    const auto digest = platform::crypto::HmacSha256(key, message);
    return digest
               ? Base64(Bytes(reinterpret_cast<const char*>(digest->data()), digest->size())).str()
               : "";
}

// What is signed, and where the signature goes: recomputed here from the request's own
// timestamp, by the recipe each service documents.
TEST(SignedChannelRequest, EachRobotSignsByItsOwnRecipe) {
    const PushMessage message{.title = "Qelvo", .body = "正文"};
    {
        const ChannelCheck check = ParseChannelUrl("dingtalk://SECabc@tok/13800000000");
        ASSERT_TRUE(check.channel);
        const auto requests = check.channel->form->compose(*check.channel, message);
        ASSERT_EQ(requests.size(), 1u);
        const std::string& path = requests[0].path;
        const std::size_t at = path.find("&timestamp=");
        ASSERT_NE(at, std::string::npos) << path;
        const std::string timestamp = path.substr(at + 11, path.find('&', at + 1) - at - 11);
        EXPECT_EQ(timestamp.size(), 13u) << "milliseconds";
        EXPECT_EQ(path, "/robot/send?access_token=tok&timestamp=" + timestamp + "&sign=" +
                            UrlEncode(Text(Signature("SECabc", timestamp + "\nSECabc"))).str());
        EXPECT_EQ(requests[0].body,
                  "{\"msgtype\":\"text\",\"text\":{\"content\":\"Qelvo\\n正文\"},"
                  "\"at\":{\"atMobiles\":[\"13800000000\"],\"isAtAll\":false}}");
    }
    {
        const ChannelCheck check = ParseChannelUrl("feishu://sec@hook");
        ASSERT_TRUE(check.channel);
        const auto requests = check.channel->form->compose(*check.channel, message);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/open-apis/bot/v2/hook/hook");
        const std::string& body = requests[0].body;
        const std::string timestamp = body.substr(14, 10);  // {"timestamp":"NNNNNNNNNN"
        EXPECT_EQ(body, "{\"timestamp\":\"" + timestamp + "\",\"sign\":\"" +
                            Signature(timestamp + "\nsec", "") +
                            "\",\"msg_type\":\"text\",\"content\":{\"text\":\"Qelvo\\n正文\"}}");
    }
    // Unsigned when no secret is given.
    const ChannelCheck plain = ParseChannelUrl("dingtalk://tok");
    ASSERT_TRUE(plain.channel);
    EXPECT_EQ(plain.channel->form->compose(*plain.channel, message)[0].path,
              "/robot/send?access_token=tok");
}

class SignedChannelFakeTest : public ::testing::Test {
  protected:
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(120)}};
    void SetUp() override { ASSERT_TRUE(sim.Start()); }

    PushResult Send(const std::string& url) {
        const ChannelCheck check = ParseChannelUrl(url);
        EXPECT_TRUE(check.channel) << check.problem;
        if (!check.channel)
            return {};
        return SendPush(*check.channel, {.title = "Qelvo", .body = "正文"},
                        std::chrono::steady_clock::now() + 10s);
    }
};

// The fakes check each signature as the services do: the right secret passes, a wrong one or
// none where the robot demands one gets the service's own answer, which reaches the person.
TEST_F(SignedChannelFakeTest, TheFakesCheckTheSignature) {
    const std::string ding = std::string(sim::kDingTalkSecret);
    const std::string feishu = std::string(sim::kFeishuSecret);
    struct Case {
        std::string url;
        bool ok;
        const char* code;
        const char* message;
    } cases[] = {
        {"dingtalk://" + ding + "@fake-signed?host=" + sim.BaseUrl() + "/push/dingtalk", true, "",
         ""},
        {"dingtalk://SECwrong@tok?host=" + sim.BaseUrl() + "/push/dingtalk", false, "310000",
         "sign not match"},
        {"dingtalk://fake-signed?host=" + sim.BaseUrl() + "/push/dingtalk", false, "310000",
         "sign not match"},
        {"feishu://" + feishu + "@fake-signed?host=" + sim.BaseUrl() + "/push/feishu", true, "",
         ""},
        {"feishu://wrong@tok?host=" + sim.BaseUrl() + "/push/feishu", false, "19021",
         "sign match fail"},
        {"feishu://fake-signed?host=" + sim.BaseUrl() + "/push/feishu", false, "19021",
         "sign match fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const PushResult r = Send(c.url);
        EXPECT_EQ(r.ok, c.ok) << r.code << " " << r.message;
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

// Mail through the recording SMTP server, inside TLS both ways; the server's refusal in its
// own words; no STARTTLS offered: nothing said in the clear.
class MailChannelTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::internet::testing::SetCaFile(netfix::TestPki::Get().caFile); }
    void TearDown() override { platform::internet::testing::SetCaFile(""); }

    static netfix::SmtpOptions Options(netfix::SmtpOptions::Security security) {
        return {.security = security,
                .identity = netfix::TestPki::Get().good,
                .user = "robot@example.com",
                .password = "pw"};
    }
    static PushResult Send(const std::string& url) {
        const ChannelCheck check = ParseChannelUrl(url);
        EXPECT_TRUE(check.channel) << check.problem;
        if (!check.channel)
            return {};
        return SendPush(*check.channel, {.title = "Qelvo: 已完成", .body = "总活跃度 80"},
                        std::chrono::steady_clock::now() + 10s);
    }
};

TEST_F(MailChannelTest, SentInsideTlsOrNotAtAll) {
    using Security = netfix::SmtpOptions::Security;
    struct Case {
        const char* scheme;
        Security server;
        const char* password;
        bool ok;
        const char* code;
        const char* message;
    } cases[] = {
        {"mailtos", Security::kImplicit, "pw", true, "", ""},
        {"mailto", Security::kStartTls, "pw", true, "", ""},
        {"mailto", Security::kStartTls, "wrong", false, "535",
         "5.7.8 Authentication credentials invalid"},
        {"mailto", Security::kPlain, "pw", false, "", "TLS handshake failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.password);
        netfix::SmtpServer server(Options(c.server));
        const PushResult r =
            Send(std::string(c.scheme) + "://robot@example.com:" + c.password +
                 "@127.0.0.1:" + std::to_string(server.port()) + "/me@example.com");
        EXPECT_EQ(r.ok, c.ok) << r.code << " " << r.message;
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        const auto sessions = server.Sessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_FALSE(sessions[0].loginTriedInClear);
        if (c.ok) {
            EXPECT_EQ(sessions[0].envelope,
                      Lines({"MAIL FROM:<robot@example.com>", "RCPT TO:<me@example.com>"}));
            const std::string& text = sessions[0].message;
            EXPECT_NE(text.find("Subject: =?UTF-8?Q?Qelvo=3A_=E5=B7=B2=E5=AE=8C=E6=88=90?=\r\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("\r\n\r\n=E6=80=BB=E6=B4=BB=E8=B7=83=E5=BA=A6 80\r\n"),
                      std::string::npos)
                << text;
        }
    }
}

}  // namespace
}  // namespace qelvo::app
