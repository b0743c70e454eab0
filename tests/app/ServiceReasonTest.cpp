// Which reasons of a failure code mean the cookie was refused: only those about the login.
#include <gtest/gtest.h>

#include <string>

#include "app/run/ServiceReason.h"
#include "text/ConvertCharset.h"

namespace qelvo::app {
namespace {

TEST(ServiceReason, OnlyALoginReasonRefusesTheCookie) {
    const struct {
        const char8_t* reason;
        bool aboutLogin;
    } cases[] = {
        {u8"未登录或登录已过期", true},
        {u8"请先登陆", true},
        {u8"用户未授权", true},
        {u8"身份认证失败", true},
        {u8"Session expired, please LOG IN again", true},
        {u8"invalid token", true},
        {u8"Unauthorized", true},
        {u8"活动太火爆了，请稍后再试", false},
        {u8"参数错误", false},
        {u8"系统繁忙", false},
        {u8"活动已过期", false},  // the activity, not the login
        {u8"success", false},
        {u8"", false},  // no reason: not judged
    };
    for (const auto& c : cases) {
        const std::string utf8(reinterpret_cast<const char*>(c.reason));
        SCOPED_TRACE(utf8);
        EXPECT_EQ(IsAboutLogin(GbkText(c.reason)), c.aboutLogin);
    }
}

// A login word past what a log line shows is not looked for: a reason of megabytes is judged
// by its first bytes alone, as the person sees it.
TEST(ServiceReason, AHugeReasonIsJudgedByWhatTheLineShows) {
    EXPECT_FALSE(IsAboutLogin(Text(std::string(1 << 20, 'a') + "login")));
    EXPECT_TRUE(IsAboutLogin(Text("login" + std::string(1 << 20, 'a'))));
}

}  // namespace
}  // namespace qelvo::app
