// The daily-run dialog over the real daily runs of this platform (Linux), in a private home:
// the cookie file, the timer's drop-in and the calls to the user service manager. The machine
// runs no user manager for the tests, so `systemctl` is a fake on PATH that records its calls
// (or, with FAKE_NOMANAGER, fails as without a manager).
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/window/DailyDialog.h"
#include "platform/window/Wait.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ProgramProcess.h"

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

}  // namespace
}  // namespace qelvo::app::testing
