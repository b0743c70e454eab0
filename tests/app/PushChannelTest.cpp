// Push channels: their URL forms, their limits, the list file, and sending to the simulator's
// fakes of each service (success and error dialects, 429, hostile answers); the --notify
// commands through the real program; a scheduled run's notices through a channel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/cli/Unattended.h"
#include "app/cookie/CookieEnd.h"
#include "app/daily/History.h"
#include "app/notify/ChannelForms.h"
#include "app/notify/Notify.h"
#include "app/run/Addresses.h"
#include "app/run/ProgressLog.h"
#include "platform/codepage/Utf16.h"
#include "platform/files/ChannelStore.h"
#include "platform/files/CookieStore.h"
#include "tests/app/ProgramProcess.h"
#include "tests/app/ScheduledRunFixture.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// True when `s` is well-formed UTF-8.
bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = b < 0x80         ? 1
                              : (b >> 5) == 6  ? 2
                              : (b >> 4) == 14 ? 3
                              : (b >> 3) == 30 ? 4
                                               : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string Member(std::string_view json, std::string_view path) {
    for (const AnswerMember& m : AnswerMembers(json))
        if (m.path == path)
            return m.value;
    return "<missing>";
}

TEST(ChannelUrl, FormsKeysAndProblems) {
    struct Case {
        const char* url;
        const char* base;  // where it sends; nullptr: refused
        const char* key;   // or the problem's part when refused
    } cases[] = {
        {"json://hooks.example:8080/in/abc?x=1", "http://hooks.example:8080", ""},
        {"JSONS://hooks.example/in", "https://hooks.example", ""},
        {"ntfy://mytopic", "https://ntfy.sh", "mytopic"},
        {"ntfys://ntfy.example/mytopic?token=tk", "https://ntfy.example", "mytopic"},
        {"ntfy://ntfy.example/sub/mytopic", "http://ntfy.example/sub", "mytopic"},
        {"gotify://gotify.example/AbCdEf", "http://gotify.example", "AbCdEf"},
        {"gotifys://gotify.example:8443/base/AbCdEf", "https://gotify.example:8443/base", "AbCdEf"},
        {"tgram://123456:ABC-def/42/-1001", "https://api.telegram.org", "123456:ABC-def"},
        {"tgram://123456:ABC/42?host=http://tg.example:8080/relay", "http://tg.example:8080/relay",
         "123456:ABC"},
        {"bark://api.day.app/devkey", "http://api.day.app", "devkey"},
        {"barks://bark.example/devkey", "https://bark.example", "devkey"},
        {"schan://SCT1234abc", "https://sctapi.ftqq.com", "SCT1234abc"},
        {"schan://sctp8675tAbC", "https://8675.push.ft07.com", "sctp8675tAbC"},
        {"pushplus://tok123", "https://www.pushplus.plus", "tok123"},
        {"wecombot://a-b-c", "https://qyapi.weixin.qq.com", "a-b-c"},
        {"wecombot://?key=a-b-c", "https://qyapi.weixin.qq.com", "a-b-c"},
        // Refused, each with its words.
        {"", nullptr, "no channel URL"},
        {"https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k", nullptr, "no channel form"},
        {"mailto://a@b", nullptr, "lacks its sender"},
        {"wecombot://", nullptr, "lacks its key"},
        {"tgram://123:abc", nullptr, "lacks its chat id"},
        {"tgram:///42", nullptr, "lacks its bot token"},
        {"gotify://gotify.example", nullptr, "lacks its application token"},
        {"bark://bark.example", nullptr, "lacks its device key"},
        {"json:///path", nullptr, "lacks its host"},
        {"json://bad host/x", nullptr, "blank"},
        {"json://h:0/x", nullptr, "no http(s) host"},
        {"json://h:99999/x", nullptr, "no http(s) host"},
        {"json://h$/x", nullptr, "no http(s) host"},
        {"schan://SCT1?host=ftp://relay.example", nullptr, "no http(s) host"},
        {"tgram://1:a/2?host=relay.example", nullptr, "no http(s) host"},
        {"wecombot://?key=a%26b", nullptr, "no key has"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const ChannelCheck check = ParseChannelUrl(c.url);
        if (!c.base) {
            EXPECT_FALSE(check.channel);
            EXPECT_NE(check.problem.find(c.key), std::string::npos) << check.problem;
            continue;
        }
        ASSERT_TRUE(check.channel) << check.problem;
        const PushBase& b = check.channel->base;
        EXPECT_EQ((b.secure ? "https://" : "http://") + b.host +
                      (b.port ? ":" + std::to_string(b.port) : "") + b.prefix,
                  c.base);
        EXPECT_EQ(check.channel->key, c.key);
    }
    EXPECT_EQ(ParseChannelUrl("json://h/in/abc?x=1&proxy=p:1").channel->path, "/in/abc?x=1");
    EXPECT_EQ(ParseChannelUrl("json://h/in?proxy=p:1").channel->proxy, "p:1");
    EXPECT_EQ(ParseChannelUrl("tgram://1:a/42/-100").channel->targets, Lines({"42", "-100"}));
}

TEST(ChannelUrl, AMaskedUrlHoldsNoKey) {
    const char* keys[] = {"0123456789abcdefKEY", "tokenSECRET99", "sctp8675tSECRETkey"};
    for (const char* key : keys) {
        for (const std::string& url :
             {"wecombot://" + std::string(key), "tgram://" + std::string(key) + "/" + key,
              "gotifys://host.example/" + std::string(key),
              "ntfy://user:" + std::string(key) + "@h/t", "ntfy://" + std::string(key) + "//",
              "json://h/hook?token=" + std::string(key),
              "schan://" + std::string(key) + "?host=http://r/", "nonsense " + std::string(key)}) {
            SCOPED_TRACE(url);
            const std::string masked = MaskedUrl(url);
            EXPECT_EQ(masked.find("SECRET"), std::string::npos) << masked;
            EXPECT_EQ(masked.find("KEY"), std::string::npos) << masked;
            EXPECT_EQ(masked.find("6789"), std::string::npos) << masked;
        }
    }
    EXPECT_EQ(MaskedUrl("gotifys://host.example:8443/AbCdEfGhIjKl"),
              "gotifys://host.example:8443/Ab…Kl");
}

TEST(ChannelLimits, CutOnACharacterBoundaryWithAMarker) {
    EXPECT_EQ(CutUtf8("abc", 3), "abc");
    EXPECT_EQ(CutUtf8("中文字", 8), "中…");  // 9 bytes: one character and the marker's three
    EXPECT_EQ(CutUtf8("中文字", 9), "中文字");
    EXPECT_EQ(CutUtf16("a😀b", 4), "a😀b");  // the emoji is two units
    EXPECT_EQ(CutUtf16("a😀bc", 4), "a😀…");
    EXPECT_EQ(CutUtf16("a😀bc", 3), "a…");
}

// A long notice of Chinese text and emoji fits each service's limit, cut where a character
// ends, marked, and still valid JSON of valid UTF-8.
TEST(ChannelLimits, EachServiceGetsWhatItsLimitHolds) {
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += i % 7 == 0 ? "😀" : "活\"";
    const PushMessage message{.title = "标题", .body = body};
    struct Case {
        const char* url;
        const char* member;  // what the limit counts; "" for the whole payload
        std::size_t limit;
        bool utf16;
    } cases[] = {
        {"barks://b.example/dev", "", 4096, false},
        {"wecombot://k", "text.content", 2048, false},
        {"tgram://1:a/42", "text", 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const ChannelCheck check = ParseChannelUrl(c.url);
        ASSERT_TRUE(check.channel);
        const std::vector<PushRequest> requests =
            check.channel->form->compose(*check.channel, message);
        ASSERT_EQ(requests.size(), 1u);
        const std::string& payload = requests[0].body;
        ASSERT_TRUE(IsUtf8(payload));
        const std::string text = *c.member ? Member(payload, c.member) : Member(payload, "body");
        ASSERT_NE(text, "<missing>") << "the payload is no JSON";
        EXPECT_TRUE(text.ends_with("…"));
        const std::size_t size =
            *c.member ? (c.utf16 ? platform::codepage::Utf8ToUtf16(text).size() : text.size())
                      : payload.size();
        EXPECT_LE(size, c.limit);
        EXPECT_GT(size, c.limit - 8) << "cut no more than it must";
    }
}

TEST(ChannelListFile, RoundTripAndDamage) {
    const std::vector<ChannelEntry> entries{{.url = "wecombot://k1", .everyRun = false},
                                            {.url = "tgram://1:a/2", .everyRun = true}};
    const ChannelList back = ParseChannelBytes(ChannelBytes(entries));
    EXPECT_EQ(back.problem, "");
    EXPECT_EQ(back.entries, entries);
    EXPECT_TRUE(ParseChannelBytes(ChannelBytes({})).entries.empty());
    for (const char* damaged :
         {"", "qelvo-channels 2\n", "qelvo-history 1\n",
          "qelvo-channels 1\nnotices\twecombot://k",  // torn
          "qelvo-channels 1\nsometimes\twecombot://k\n", "qelvo-channels 1\nnotices\tfoo://k\n",
          "qelvo-channels 1\nnotices\n", "\x89PNG\r\n"}) {
        SCOPED_TRACE(damaged);
        const ChannelList list = ParseChannelBytes(damaged, "/the/place");
        EXPECT_TRUE(list.entries.empty());
        EXPECT_NE(list.problem.find("/the/place"), std::string::npos) << list.problem;
        EXPECT_NE(list.problem.find("damaged"), std::string::npos);
    }
}

// The simulator's push fakes, one base a channel.
class PushFakeTest : public ::testing::Test {
  protected:
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(120)}};
    void SetUp() override { ASSERT_TRUE(sim.Start()); }

    std::string Host(std::string_view channel) const {
        return sim.BaseUrl() + "/push/" + std::string(channel);
    }
    // `form` with the simulator where the URL names a host.
    std::string Url(std::string_view form, std::string_view key) const {
        const std::string port = std::to_string(sim.Port());
        const std::string s(form);
        if (s == "json" || s == "gotify" || s == "bark" || s == "ntfy")
            return s + "://127.0.0.1:" + port + "/push/" + s + "/" + std::string(key);
        if (s == "tgram")
            return "tgram://123:abc/" + std::string(key) + "?host=" + Host(s);
        return s + "://" + std::string(key) + "?host=" + Host(s);
    }
    PushResult Send(const std::string& url, std::chrono::milliseconds within = 10s) {
        const ChannelCheck check = ParseChannelUrl(url);
        EXPECT_TRUE(check.channel) << check.problem;
        if (!check.channel)
            return {};
        return SendPush(*check.channel, {.title = "Qelvo: 标题", .body = "正文 body"},
                        std::chrono::steady_clock::now() + within);
    }
};

TEST_F(PushFakeTest, EachChannelInItsOwnDialect) {
    struct Case {
        const char* form;
        const char* target;  // what the request's line begins with after /push/FORM
        const char* code;    // of its error
        const char* message;
    } cases[] = {
        {"json", "/key", "HTTP 400", "{\"error\":\"bad token\"}"},
        {"ntfy", "/", "40101", "unauthorized"},
        {"gotify", "/message?token=key", "401", "you need to provide a valid access token"},
        {"tgram", "/bot123:abc/sendMessage", "400", "Bad Request: chat not found"},
        {"bark", "/push", "400", "failed to get device token"},
        {"schan", "/key", "40001", "bad pushtoken"},
        {"pushplus", "/send", "903", "无效的用户token"},
        {"wecombot", "/cgi-bin/webhook/send?key=key", "93000", "invalid webhook url"},
        {"dingtalk", "/robot/send?access_token=key", "300001", "token is not exist"},
        {"feishu", "/open-apis/bot/v2/hook/key", "19001", "incoming webhook access token invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        sim.ClearRequests();
        const PushResult ok = Send(Url(c.form, "key"));
        EXPECT_TRUE(ok.ok) << ok.code << " " << ok.message;
        ASSERT_EQ(sim.Requests().size(), 1u);
        const sim::RecordedRequest got = sim.Requests()[0];
        EXPECT_TRUE(got.target.starts_with("/push/" + std::string(c.form) + c.target))
            << got.target;
        EXPECT_NE(got.body.find("正文 body"), std::string::npos) << got.body;
        EXPECT_NE((got.target + got.body).find("key"), std::string::npos);
        EXPECT_EQ(got.cookie, "") << "no cookie ever goes to a channel";

        const PushResult err = Send(Url(c.form, "fake-err"));
        EXPECT_FALSE(err.ok);
        EXPECT_EQ(err.code, c.code);
        EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
    }
}

TEST_F(PushFakeTest, OneRetryFor429And5xxWithinAShortRetryAfter) {
    struct Case {
        const char* form;
        const char* key;
        bool ok;
        std::size_t requests;
        const char* code;
    } cases[] = {
        {"tgram", "fake-busy", true, 2, ""},          // retry_after in its parameters
        {"bark", "fake-busy", true, 2, ""},           // the Retry-After line
        {"tgram", "fake-slowbusy", false, 1, "429"},  // asks for 60 s: not waited for
        {"schan", "fake-down", false, 2, "HTTP 500"},
        {"wecombot", "fake-err", false, 1, "93000"},  // an error of its own is no reason to retry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.key);
        sim.ClearRequests();
        const PushResult r = Send(Url(c.form, c.key));
        EXPECT_EQ(r.ok, c.ok) << r.code << " " << r.message;
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(sim.Requests().size(), c.requests);
    }
}

// A channel that hangs, sends a gigabyte, redirects for ever or speaks plain HTTP to TLS: a
// failure of its own, within its bound.
TEST_F(PushFakeTest, AHostileChannelFailsWithinItsBound) {
    const std::string port = std::to_string(sim.Port());
    struct Case {
        std::string url;
        const char* message;
    } cases[] = {
        {Url("bark", "fake-hang"), "no answer within"},
        {Url("bark", "fake-huge"), "answer too large"},
        {Url("gotify", "fake-loop"), "no reason given"},  // a redirect is not followed
        {"jsons://127.0.0.1:" + port + "/push/json/x", "TLS handshake failed"},
        {"json://127.0.0.1:1/x", "could not connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto start = std::chrono::steady_clock::now();
        const PushResult r = Send(c.url, 1500ms);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.code << " " << r.message;
    }
    EXPECT_TRUE(sim.WaitForHangUps(1, 5s)) << "the hanging channel was left, not waited for";
    // Past the sending's total bound a channel is not tried at all.
    sim.ClearRequests();
    EXPECT_EQ(Send(Url("wecombot", "k"), 0ms).message, "not tried: the time for sending was up");
    EXPECT_TRUE(sim.Requests().empty());
}

// The real program in a private home.
class NotifyCommandTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    std::string home = dir.File("home");
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(120)}};

    void SetUp() override {
        std::filesystem::create_directories(home);
        ASSERT_TRUE(sim.Start());
    }
    std::unique_ptr<testing::ProgramProcess> Run(const Lines& args, const std::string& input = "") {
        const std::string in = dir.File("input");
        testing::WriteWholeFile(in, input, 0600);
        auto p = std::make_unique<testing::ProgramProcess>(
            QELVO_BINARY, args,
            input.empty() ? testing::ProgramProcess::Input::kNull
                          : testing::ProgramProcess::Input::kFile,
            in, testing::ProgramProcess::Output::kFile,
            Lines{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                  "XDG_STATE_HOME=" + home + "/.local/state", "PATH=/usr/bin:/bin"});
        EXPECT_TRUE(p->Wait(30s));
        return p;
    }
    std::string Fake(std::string_view channel) const {
        return sim.BaseUrl() + "/push/" + std::string(channel);
    }
};

TEST_F(NotifyCommandTest, AddListTestStatusRemove) {
    const std::string good = "wecombot://GOODSECRETKEY1?host=" + Fake("wecombot");
    const std::string bad = "pushplus://fake-err-SECRET2?host=" + Fake("pushplus");
    EXPECT_EQ(Run({"--notify", "add", good})->Status(), kExitDone);
    auto added = Run({"--notify", "add", "-", "--every-run"}, bad + "\n");
    EXPECT_EQ(added->Status(), kExitDone) << added->Err();
    const std::string list = home + "/.config/qelvo/channels";
    struct stat info {};
    ASSERT_EQ(::stat(list.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto listed = Run({"--notify", "list"});
    EXPECT_EQ(listed->Status(), kExitDone);
    EXPECT_EQ(listed->Out(),
              "1  wecombot://GO…Y1?host=…\n2  pushplus://fa…T2?host=…  (every run)\n");

    auto tested = Run({"--notify", "test"});
    EXPECT_EQ(tested->Status(), kExitPushFailed);
    EXPECT_EQ(tested->Out(),
              "1  wecombot://GO…Y1?host=…  sent\n"
              "2  pushplus://fa…T2?host=…  failed: 903 无效的用户token\n");
    EXPECT_EQ(sim.Requests().size(), 2u);

    auto status = Run({"--status"});
    EXPECT_NE(status->Out().find("wecombot://GO…Y1?host=…  last: "), std::string::npos)
        << status->Out();
    EXPECT_NE(status->Out().find("test, failed: 903 无效的用户token"), std::string::npos);
    for (const auto* p : {added.get(), listed.get(), tested.get(), status.get()})
        EXPECT_EQ((p->Out() + p->Err()).find("SECRET"), std::string::npos) << "a key in words";
    const std::string state = testing::ReadWholeFile(home + "/.local/state/qelvo/channels-sent");
    EXPECT_NE(state.find("failed"), std::string::npos);
    EXPECT_EQ(state.find("SECRET"), std::string::npos) << "a key in the state folder";

    EXPECT_EQ(Run({"--notify", "remove", "3"})->Status(), kExitChannel);
    EXPECT_EQ(Run({"--notify", "remove", "x"})->Status(), kExitChannel);
    EXPECT_EQ(Run({"--notify", "remove", "2"})->Status(), kExitDone);
    EXPECT_EQ(Run({"--notify", "test"})->Status(), kExitDone);
    EXPECT_EQ(Run({"--notify", "remove", "all"})->Status(), kExitDone);
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(Run({"--notify", "list"})->Out(),
              "No push channels; add one with qelvo --notify add URL.\n");
}

TEST_F(NotifyCommandTest, BadInputIsRefusedInWordsWithItsStatus) {
    struct Case {
        Lines args;
        std::string input;
        ExitStatus status;
        const char* words;
    } cases[] = {
        {{"--notify", "add", "foo://k"}, "", kExitChannel, "no channel form"},
        {{"--notify", "add", "wecombot://"}, "", kExitChannel, "lacks its key"},
        {{"--notify", "add", "schan://k?host=file:///etc"}, "", kExitChannel, "no http(s) host"},
        {{"--notify", "add", "-"}, "", kExitChannel, "no channel URL"},
        {{"--notify", "add", "-"}, "\n", kExitChannel, "no channel URL"},
        {{"--notify", "add"}, "", kExitUsage, "needs a URL"},
        {{"--notify", "send"}, "", kExitUsage, "add, list, remove or test"},
        {{"--notify", "list", "--every-run"}, "", kExitUsage, "--every-run goes with --notify add"},
        {{"--notify", "list", "--status"}, "", kExitUsage, "--notify goes alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : ""));
        auto p = Run(c.args, c.input);
        EXPECT_EQ(p->Status(), c.status);
        EXPECT_NE(p->Err().find(c.words), std::string::npos) << p->Err();
    }
    EXPECT_FALSE(std::filesystem::exists(home + "/.config/qelvo/channels"));

    // A damaged list is refused by each command but remove all, which clears it.
    std::filesystem::create_directories(home + "/.config/qelvo");
    ::chmod((home + "/.config/qelvo").c_str(), 0700);
    testing::WriteWholeFile(home + "/.config/qelvo/channels", "not a list\n", 0600);
    for (const Lines& args : {Lines{"--notify", "list"}, Lines{"--notify", "test"},
                              Lines{"--notify", "add", "wecombot://k"}}) {
        auto p = Run(args);
        EXPECT_EQ(p->Status(), kExitChannel);
        EXPECT_NE(p->Err().find("damaged or not this program's"), std::string::npos) << p->Err();
    }
    EXPECT_EQ(Run({"--notify", "remove", "all"})->Status(), kExitDone);
    EXPECT_EQ(Run({"--notify", "add", "wecombot://k"})->Status(), kExitDone);
}

// A scheduled run in this process: the channels hear what the desktop hears, "works again",
// and an every-run channel each run's result; a failing channel changes nothing else.
class PushScheduledTest : public ScheduledRunFixture {
  protected:
    // The texts each channel's fake got, by its key, since the last call.
    std::vector<std::string> Got(std::string_view key) {
        std::vector<std::string> texts;
        for (const sim::RecordedRequest& r : sim.Requests())
            if (r.target.starts_with("/push/") &&
                (r.target + r.body).find(key) != std::string::npos)
                texts.push_back(Member(r.body, "text.content"));
        return texts;
    }
    ExitStatus Scheduled() {
        sim.ClearRequests();
        return RunUnattended({.cookieFile = "", .storedCookie = true, .scheduled = true});
    }
};

TEST_F(PushScheduledTest, NoticesWorksAgainAndEveryRunsResult) {
    const std::string base = sim.BaseUrl() + "/push/wecombot";
    ASSERT_EQ(StoreChannelList({{.url = "wecombot://notices?host=" + base, .everyRun = false},
                                {.url = "wecombot://everyrun?host=" + base, .everyRun = true},
                                {.url = "json://127.0.0.1:1/nobody-listens", .everyRun = true}}),
              "");

    ASSERT_TRUE(sim.SetScenario("code-2001"));
    EXPECT_EQ(Scheduled(), kExitRefused);
    ASSERT_EQ(Got("notices").size(), 1u);
    EXPECT_NE(Got("notices")[0].find("refused the cookie"), std::string::npos) << Got("notices")[0];
    ASSERT_EQ(Got("everyrun").size(), 2u) << "the notice, then the run's result";
    EXPECT_NE(Got("everyrun")[1].find("status 1"), std::string::npos) << Got("everyrun")[1];
    std::vector<RunRecord> runs = History(platform::files::StateFolder()).Read().runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].status, kExitRefused) << "a failing channel changes no status";
    EXPECT_EQ(runs[0].told, "cookie-refused") << "told: a channel took it";

    EXPECT_EQ(Scheduled(), kExitRefused);
    EXPECT_TRUE(Got("notices").empty()) << "told once a state";
    EXPECT_EQ(Got("everyrun").size(), 1u);

    ASSERT_TRUE(sim.SetScenario("normal"));
    EXPECT_EQ(Scheduled(), kExitDone);
    ASSERT_EQ(Got("notices").size(), 1u);
    EXPECT_NE(Got("notices")[0].find("works again"), std::string::npos) << Got("notices")[0];
    ASSERT_EQ(Got("everyrun").size(), 2u);
    EXPECT_NE(Got("everyrun")[1].find("did every task"), std::string::npos) << Got("everyrun")[1];

    EXPECT_EQ(Scheduled(), kExitDone);
    EXPECT_TRUE(Got("notices").empty());
    EXPECT_EQ(Got("everyrun").size(), 1u);
    runs = History(platform::files::StateFolder()).Read().runs;
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[2].told, "works-again");
    EXPECT_EQ(runs[3].told, "");
}

// A cookie expiring soon is told, and the runs go on working: nothing to take back.
TEST_F(PushScheduledTest, NoWorksAgainAfterACookieExpiringSoon) {
    ASSERT_EQ(
        StoreChannelList({{.url = "wecombot://notices?host=" + sim.BaseUrl() + "/push/wecombot",
                           .everyRun = false}}),
        "");
    ASSERT_EQ(KeepCookieEnd(CookieEnd{
                  (std::chrono::system_clock::now() + std::chrono::days(2)).time_since_epoch() /
                  std::chrono::seconds(1)}),
              "");
    EXPECT_EQ(Scheduled(), kExitDone);
    ASSERT_EQ(Got("notices").size(), 1u);
    EXPECT_NE(Got("notices")[0].find("expires soon"), std::string::npos) << Got("notices")[0];
    EXPECT_EQ(Scheduled(), kExitDone);
    EXPECT_TRUE(Got("notices").empty()) << Got("notices")[0];
}

// The hostile channels in a scheduled run: each fails within its bound, the good one is told,
// and the run, its status and its record are what they would be without them.
TEST_F(PushScheduledTest, HostileChannelsCostTheirBoundAndChangeNothingElse) {
    testing::SetChannelBound(1500ms);
    const std::string bark = "bark://127.0.0.1:" + std::to_string(sim.Port()) + "/push/bark/";
    ASSERT_EQ(StoreChannelList({{.url = bark + "fake-hang", .everyRun = false},
                                {.url = bark + "fake-huge", .everyRun = false},
                                {.url = bark + "fake-loop", .everyRun = false},
                                {.url = bark + "fake-down", .everyRun = false},
                                {.url = "barks://127.0.0.1:" + std::to_string(sim.Port()) + "/k",
                                 .everyRun = false},
                                {.url = "wecombot://good?host=" + sim.BaseUrl() + "/push/wecombot",
                                 .everyRun = false}}),
              "");
    ASSERT_TRUE(sim.SetScenario("code-2001"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Scheduled(), kExitRefused);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    testing::SetChannelBound(0ms);
    EXPECT_EQ(Got("good").size(), 1u);
    const std::vector<RunRecord> runs = History(platform::files::StateFolder()).Read().runs;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].status, kExitRefused);
    EXPECT_EQ(runs[0].attempts, 1);
    EXPECT_EQ(runs[0].told, "cookie-refused");
    std::size_t failed = 0;
    for (const ChannelSent& s : LastSent())
        failed += !s.result.ok && s.what == "cookie-refused";
    EXPECT_EQ(failed, 5u) << "each hostile channel recorded as failed";
}

}  // namespace
}  // namespace qelvo::app
