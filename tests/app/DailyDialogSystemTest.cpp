// The daily-run dialog over the real daily runs of this platform (Linux), in a private home:
// the cookie file, the timer's drop-in and the calls to the user service manager. The machine
// runs no user manager for the tests, so `systemctl` is a fake on PATH that records its calls
// (or, with FAKE_NOMANAGER, fails as without a manager). Firefox's profiles are made in that
// home with real SQLite.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/window/DailyDialog.h"
#include "platform/window/Wait.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ProgramProcess.h"
#include "tests/support/SqliteShell.h"

namespace qelvo::app::testing {
namespace {

namespace driver = platform::window::driver;
namespace c = dailyControls;
namespace fs = std::filesystem;

class DailyDialogSystemTest : public AppTest {
  protected:
    TempDir dir;
    std::string home = dir.File("home");
    std::string cookie = home + "/.config/qelvo/cookie";
    std::string log = dir.File("log");
    std::map<std::string, std::optional<std::string>> saved;
    std::unique_ptr<DailyRuns> runs;

    void SetUp() override {
        fs::create_directories(dir.File("bin"));
        for (const char* folder : {"/.config", "/.local/state", "/run"})
            fs::create_directories(home + folder);
        fs::create_symlink(QELVO_FAKE_SYSTEMCTL, dir.File("bin/systemctl"));
        const std::string path = dir.File("bin") + ":/usr/bin:/bin";
        for (const auto& [name, value] :
             std::map<std::string, std::string>{{"HOME", home},
                                                {"XDG_CONFIG_HOME", home + "/.config"},
                                                {"XDG_STATE_HOME", home + "/.local/state"},
                                                {"XDG_RUNTIME_DIR", home + "/run"},
                                                {"PATH", path},
                                                {"FAKE_LOG", log}}) {
            const char* old = std::getenv(name.c_str());
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        AppTest::SetUp();
        runs = SystemDailyRuns();
        program->Window().UseDailyRuns(*runs);
        platform::window::ProcessPendingEvents();
    }

    void TearDown() override {
        AppTest::TearDown();
        ::unsetenv("FAKE_NOMANAGER");
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    void WithDialog(const std::function<void()>& inside) { WithDailyDialog(inside, 20'000); }
};

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// On with the box's cookie, then off: the cookie is stored for this user alone and removed
// again, and the entry point follows.
TEST_F(DailyDialogSystemTest, OnAndOffThroughTheRealDailyRuns) {
    TypeCookie("session=a");
    WithDialog([&] {
        EXPECT_EQ(driver::TextOf(c::kCookie), U8(u8"将保存账号框中的 cookie。"));
        EXPECT_NE(driver::TextOf(c::kPlace).find(cookie), std::string::npos);
        driver::Click(c::kOn);
        driver::SetText(c::kHour, "08");
        driver::SetText(c::kMinute, "45");
        driver::Click(c::kOk);
        EXPECT_FALSE(driver::DialogShown()) << driver::TextOf(c::kError);
    });
    EXPECT_TRUE(driver::Checked(controls::kDaily));
    EXPECT_EQ(ReadWholeFile(cookie), "session=a\n");
    EXPECT_EQ(ModeOf(cookie), 0600u);
    EXPECT_NE(ReadWholeFile(log).find("enable"), std::string::npos);

    TypeCookie("");
    WithDialog([&] {
        EXPECT_TRUE(driver::Checked(c::kOn));
        EXPECT_EQ(driver::TextOf(c::kHour), "08");
        EXPECT_EQ(driver::TextOf(c::kMinute), "45");
        EXPECT_EQ(driver::TextOf(c::kCookie), U8(u8"使用已保存的 cookie。"));
        driver::Click(c::kOn);
        driver::Click(c::kOk);
        EXPECT_FALSE(driver::DialogShown()) << driver::TextOf(c::kError);
    });
    EXPECT_FALSE(driver::Checked(controls::kDaily));
    EXPECT_FALSE(fs::exists(cookie));
}

// Without a user service manager OK cannot set the daily run up: a box says why and how to mend
// it, the dialog stays open, and no cookie is left stored.
TEST_F(DailyDialogSystemTest, WithoutAUserManagerTheRefusalShowsInTheDialog) {
    ::setenv("FAKE_NOMANAGER", "1", 1);
    TypeCookie("session=a");
    WithDialog([&] {
        driver::Click(c::kOn);
        driver::Click(c::kOk);
        EXPECT_TRUE(driver::DialogShown());
        ASSERT_EQ(messageBoxes.size(), 1u);
        EXPECT_NE(messageBoxes[0].first.find("no user service manager"), std::string::npos);
        driver::Click(c::kCancel);
    });
    EXPECT_FALSE(driver::Checked(controls::kDaily));
    EXPECT_FALSE(fs::exists(cookie));
}

// A Firefox of this home whose default profile holds `insert`'s cookies (moz_cookies as Firefox
// makes it since schema 16, expiry in milliseconds).
void MakeFirefox(const std::string& home, const std::string& insert) {
    const std::string root = home + "/.mozilla/firefox";
    fs::create_directories(root + "/p.default-release");
    WriteWholeFile(root + "/profiles.ini",
                   "[Profile0]\nName=default-release\nIsRelative=1\nPath=p.default-release\n"
                   "Default=1\n",
                   0644);
    ASSERT_TRUE(qelvo::testing::RunSqlite(
        root + "/p.default-release/cookies.sqlite",
        "PRAGMA user_version=16; CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, "
        "originAttributes TEXT NOT NULL DEFAULT '', name TEXT, value TEXT, host TEXT, path TEXT, "
        "expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER, isSecure INTEGER, "
        "isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0, "
        "schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0);" +
            insert));
}

// 从 Firefox 读取: what Firefox's default profile gave for the service's host, or why it gave
// none, in Chinese and without a value; OK stores its cookie and every run reads Firefox
// afresh, in place of the box's cookie; Cancel and a Firefox without a cookie store nothing.
TEST_F(DailyDialogSystemTest, FirefoxsCookieInPlaceOfTheBoxs) {
    // 2100-01-01 00:00 UTC, in milliseconds.
    const std::string cookies =
        "INSERT INTO moz_cookies (name, value, host, path, expiry, creationTime, isSecure) VALUES "
        "('sid', 'secret-s', '127.0.0.1', '/', 4102444800000, 1, 0), "
        "('uid', 'secret-u', '127.0.0.1', '/', 4102444800000, 2, 0), "
        "('other', 'x', 'elsewhere.example', '/', 4102444800000, 3, 0);";
    const std::string origin = home + "/.config/qelvo/cookie-from";
    struct Case {
        const char* name;
        std::string insert;                // "-": no Firefox at all
        bool ok;                           // OK rather than Cancel
        std::vector<std::u8string> words;  // in the place line
        const char8_t* cookieLine;
        std::string stored;  // the cookie file after it; "" for none
    } cases[] = {
        {"absent",
         "-",
         true,
         {u8"当前用户没有安装 Firefox", u8"profiles.ini"},
         u8"将保存账号框中的 cookie。",
         "session=box\n"},
        {"not logged in",
         "",
         true,
         {u8"中没有 127.0.0.1 的 cookie", u8"请在 Firefox 中登录"},
         u8"将保存账号框中的 cookie。",
         "session=box\n"},
        {"cancelled",
         cookies,
         false,
         {u8"取用了 2 个", u8"2100-01-01 00:00 UTC"},
         u8"使用 Firefox 的 cookie，每次运行重新读取。",
         ""},
        {"taken",
         cookies,
         true,
         {u8"取用了 2 个", u8"2100-01-01 00:00 UTC"},
         u8"使用 Firefox 的 cookie，每次运行重新读取。",
         "sid=secret-s; uid=secret-u\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove_all(home + "/.mozilla");
        fs::remove(cookie);
        fs::remove(origin);
        if (row.insert != "-")
            MakeFirefox(home, row.insert);
        TypeCookie("session=box");
        WithDialog([&] {
            EXPECT_TRUE(driver::Checked(c::kStore));
            driver::Click(c::kFirefox);
            const std::string place = driver::TextOf(c::kPlace);
            for (const std::u8string& words : row.words)
                EXPECT_NE(place.find(U8(words)), std::string::npos) << place;
            EXPECT_EQ(place.find("secret"), std::string::npos) << place;
            EXPECT_EQ(driver::TextOf(c::kCookie), U8(row.cookieLine));
            // The box's cookie is either chosen, or offered back in place of Firefox's.
            EXPECT_EQ(driver::Checked(c::kStore),
                      row.stored != "" && !row.stored.starts_with("sid"));
            driver::Click(c::kOn);
            driver::Click(row.ok ? c::kOk : c::kCancel);
            EXPECT_FALSE(driver::DialogShown()) << driver::TextOf(c::kError);
        });
        EXPECT_EQ(fs::exists(cookie) ? ReadWholeFile(cookie) : "", row.stored);
        // Every run reads Firefox afresh exactly when its cookie was stored.
        EXPECT_EQ(fs::exists(origin) ? ReadWholeFile(origin) : "",
                  row.stored.starts_with("sid") ? "firefox\n" : "");
        EXPECT_EQ(driver::Checked(controls::kDaily), row.ok);
        if (row.ok)
            (void)runs->Remove();
        program->Window().UseDailyRuns(*runs);
        platform::window::ProcessPendingEvents();
    }
}

// Ticking the box's cookie again drops Firefox's: OK stores the box's and no run reads Firefox.
TEST_F(DailyDialogSystemTest, TheBoxsCookieAgainDropsFirefoxs) {
    MakeFirefox(home,
                "INSERT INTO moz_cookies (name, value, host, path, expiry, creationTime, "
                "isSecure) VALUES ('sid', 'f', '127.0.0.1', '/', 4102444800000, 1, 0);");
    TypeCookie("session=box");
    WithDialog([&] {
        driver::Click(c::kFirefox);
        ASSERT_FALSE(driver::Checked(c::kStore));
        driver::Click(c::kStore);
        EXPECT_TRUE(driver::Checked(c::kStore));
        EXPECT_EQ(driver::TextOf(c::kCookie), U8(u8"将保存账号框中的 cookie。"));
        EXPECT_NE(driver::TextOf(c::kPlace).find(cookie), std::string::npos);
        driver::Click(c::kOn);
        driver::Click(c::kOk);
        EXPECT_FALSE(driver::DialogShown()) << driver::TextOf(c::kError);
    });
    EXPECT_EQ(ReadWholeFile(cookie), "session=box\n");
    EXPECT_FALSE(fs::exists(home + "/.config/qelvo/cookie-from"));
}

}  // namespace
}  // namespace qelvo::app::testing
