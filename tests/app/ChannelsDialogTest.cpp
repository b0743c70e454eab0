// The push channels from the daily-run dialog: 推送渠道… opens their dialog over it, where a
// pasted URL is added or refused in words, one is removed by its number, and 测试 sends through
// each channel to the simulator's fakes and says how each ended; no key is ever shown.
#include "app/notify/Notify.h"
#include "app/window/ChannelsDialog.h"
#include "app/window/DailyDialog.h"
#include "platform/window/Wait.h"
#include "tests/app/AppFixture.h"
#include "tests/app/FakeDailyRuns.h"
#include "tests/app/PrivateProfile.h"

namespace qelvo::app::testing {
namespace {

namespace driver = platform::window::driver;
namespace c = channelControls;

class ChannelsDialogTest : public AppTest {
  protected:
    PrivateProfile profile;
    FakeDailyRuns runs;

    void SetUp() override {
        AppTest::SetUp();
        program->Window().UseDailyRuns(runs);
        platform::window::ProcessPendingEvents();
    }

    std::string Fake(std::string_view channel) const {
        return sim.BaseUrl() + "/push/" + std::string(channel);
    }

    // Opens the daily-run dialog, then the channels' dialog from it, and runs `inside` there;
    // both are closed after it.
    static void WithChannels(const std::function<void()>& inside) {
        WithDailyDialog(
            [&] {
                bool ran = false;
                const Poller opened([&] {
                    if (driver::KindOf(c::kList) == driver::Kind::kNone)
                        return false;
                    ran = true;
                    inside();
                    driver::Click(c::kClose);
                    return true;
                });
                driver::Click(dailyControls::kChannels);
                EXPECT_TRUE(ran);
                EXPECT_EQ(driver::KindOf(c::kList), driver::Kind::kNone);
                EXPECT_TRUE(driver::DialogShown()) << "the daily-run dialog stays open";
                driver::Click(dailyControls::kCancel);
            },
            40'000);
    }
};

// The button sits left of OK and Cancel, which stay where they were.
TEST_F(ChannelsDialogTest, TheButtonSitsBesideOkAndCancel) {
    WithDailyDialog(
        [] {
            EXPECT_EQ(driver::KindOf(dailyControls::kChannels), driver::Kind::kButton);
            EXPECT_EQ(driver::TextOf(dailyControls::kChannels), U8(u8"推送渠道…"));
            EXPECT_EQ(driver::PlaceOf(dailyControls::kChannels), (driver::Place{12, 314, 96, 24}));
            EXPECT_EQ(driver::PlaceOf(dailyControls::kOk), (driver::Place{148, 314, 76, 24}));
            EXPECT_EQ(driver::PlaceOf(dailyControls::kCancel), (driver::Place{232, 314, 76, 24}));
            driver::Click(dailyControls::kCancel);
        },
        10'000);
}

// Each step as the person does it, what the result box then says and the list shows. The
// words are the command line's, in Chinese.
TEST_F(ChannelsDialogTest, AddRefuseRemoveAndTestAgainstTheFakes) {
    const std::string good = "wecombot://GOODSECRETKEY1?host=" + Fake("wecombot");
    const std::string bad = "pushplus://fake-err-SECRET2?host=" + Fake("pushplus");
    const std::string goodShown = "wecombot://GO…Y1?host=…";
    const std::string badShown = "pushplus://fa…T2?host=…";
    enum class Do { kAdd, kRemove, kTest };
    struct Step {
        const char* name;
        Do what;
        std::string input;   // the URL pasted or the number typed
        std::string result;  // the result box's text; "" = the refusal ParseChannelUrl gives
        std::string list;    // the list box's text
        std::size_t sent;    // requests the fakes got
    } steps[] = {
        {"a URL of no known form", Do::kAdd, "https://example.invalid/hook?key=SECRETKEY99", "",
         U8(u8"没有推送渠道。"), 0},
        {"a form missing its key", Do::kAdd, "wecombot://", "", U8(u8"没有推送渠道。"), 0},
        {"a host that is not http(s)", Do::kAdd, "schan://SECRETKEY99?host=file:///etc", "",
         U8(u8"没有推送渠道。"), 0},
        {"a test with none", Do::kTest, "", U8(u8"没有推送渠道。"), U8(u8"没有推送渠道。"), 0},
        {"the good one, blanks around it", Do::kAdd, "  " + good + " ", "",
         "1  " + goodShown + "\n", 0},
        {"one that will fail", Do::kAdd, bad, "", "1  " + goodShown + "\n2  " + badShown + "\n", 0},
        {"the test", Do::kTest, "",
         "1  " + goodShown + U8(u8"  已发送\n2  ") + badShown +
             U8(u8"  失败：903 无效的用户token\n"),
         "1  " + goodShown + "\n2  " + badShown + "\n", 2},
        {"a number not in the list", Do::kRemove, "3",
         U8(u8"没有推送渠道 3：列表中有 2 个（qelvo --notify list）"),
         "1  " + goodShown + "\n2  " + badShown + "\n", 0},
        {"no number", Do::kRemove, "", U8(u8"请先填写要删除的渠道编号。"),
         "1  " + goodShown + "\n2  " + badShown + "\n", 0},
        {"the first", Do::kRemove, "1", U8(u8"已删除推送渠道 1：") + goodShown + U8(u8"。"),
         "1  " + badShown + "\n", 0},
    };
    WithChannels([&] {
        driver::Frame frame;
        ASSERT_TRUE(driver::DialogShown(&frame));
        EXPECT_EQ(driver::TextOf(c::kList), U8(u8"没有推送渠道。"));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            sim.ClearRequests();
            std::string result = step.result;
            switch (step.what) {
                case Do::kAdd: {
                    if (result.empty()) {
                        const std::string url =
                            step.input.substr(step.input.find_first_not_of(' '),
                                              step.input.find_last_not_of(' ') -
                                                  step.input.find_first_not_of(' ') + 1);
                        const ChannelCheck check = ParseChannelUrl(url);
                        if (check.channel) {
                            const ChannelList list = LoadChannelList();
                            result = U8(u8"已添加推送渠道 ") +
                                     std::to_string(list.entries.size() + 1) + U8(u8"：") +
                                     MaskedUrl(url) + U8(u8"，保存在 ") + list.place + U8(u8"。");
                        } else {
                            result = check.problem;
                            EXPECT_EQ(result.find("channel"), std::string::npos) << "in Chinese";
                        }
                    }
                    driver::SetText(c::kUrl, step.input);
                    driver::Click(c::kAdd);
                    break;
                }
                case Do::kRemove:
                    driver::SetText(c::kNumber, step.input);
                    driver::Click(c::kRemove);
                    break;
                case Do::kTest:
                    driver::Click(c::kTest);
                    break;
            }
            EXPECT_EQ(driver::TextOf(c::kResult), result);
            EXPECT_EQ(driver::TextOf(c::kList), step.list);
            EXPECT_EQ(sim.Requests().size(), step.sent);
            for (const char8_t* name : {c::kList, c::kResult})
                for (const char* key : {"GOODSECRETKEY1", "fake-err-SECRET2", "SECRETKEY99"})
                    EXPECT_EQ(driver::TextOf(name).find(key), std::string::npos)
                        << "a key shown in " << U8(name);
            if (step.what == Do::kAdd && step.input.find("host=http") != std::string::npos) {
                EXPECT_TRUE(driver::TextOf(c::kUrl).empty()) << "an added URL leaves the box";
            }
        }
    });
    const ChannelList kept = LoadChannelList();
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(kept.entries[0].url, bad);
    EXPECT_TRUE(runs.calls.empty()) << "the daily run itself is not touched";
}

}  // namespace
}  // namespace qelvo::app::testing
