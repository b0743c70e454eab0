#include "app/run/ServiceReason.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/run/ProgressLog.h"
#include "text/ConvertCharset.h"

namespace qelvo::app {

namespace {

// Words of a service's message that speak of the login; the English ones lower-case.
constexpr std::u8string_view kLoginWords[] = {
    u8"登录",   u8"登陆",    u8"未授权", u8"认证",   u8"身份",   u8"会话",
    u8"凭证",   u8"令牌",    u8"login",  u8"log in", u8"logged", u8"sign in",
    u8"signin", u8"session", u8"cookie", u8"token",  u8"auth",   u8"credential",
};

}  // namespace

bool IsAboutLogin(const Text& reason) {
    // Judged on what the log line shows of it: a reason longer than that says nothing more.
    std::string text = Utf8FromGbk(LogValue(reason)).str();
    // ASCII letters only: the lead bytes of Chinese characters stay as they are.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return std::any_of(std::begin(kLoginWords), std::end(kLoginWords), [&](std::u8string_view w) {
        return text.find(std::string_view(reinterpret_cast<const char*>(w.data()), w.size())) !=
               std::string::npos;
    });
}

}  // namespace qelvo::app
