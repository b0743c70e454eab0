#include "app/daily/Attention.h"

#include "app/cookie/CookieForms.h"
#include "app/run/Language.h"
#include "app/run/ServiceRequests.h"

namespace qelvo::app {

namespace {

std::string Utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

}  // namespace

// One switch for every word: a new state without words does not compile quietly.
AttentionWords WordsFor(Attention attention, std::string_view lastFailure,
                        const std::optional<CookieEnd>& cookieEnd) {
    switch (attention) {
        case Attention::kNone:
            return {};
        case Attention::kCookieRefused:
            return {"cookie-refused", Tr("Qelvo: the service refused the cookie"),
                    Tr("The daily run could not log in. Log in to the website again and store the "
                       "new cookie: {1}",
                       StoreCookieAdvice()),
                    Utf8(u8"上次自动运行：服务拒绝了 cookie。请在账号框中填写新的 cookie，"
                         u8"检测通过后在这里保存。")};
        case Attention::kCookieMissing:
            return {"cookie-missing", Tr("Qelvo: the daily run has no cookie"),
                    Tr("The daily run found no stored cookie it can read, so it could not start. "
                       "Store the cookie again: {1}",
                       StoreCookieAdvice()),
                    Utf8(u8"上次自动运行：找不到可用的已保存 cookie，未能开始。"
                         u8"请在账号框中填写 cookie 后在这里重新保存。")};
        case Attention::kBrokenInstall:
            return {"broken-install", Tr("Qelvo cannot run"),
                    Tr("The daily run found the installation broken (qelvo-script is missing "
                       "beside the program). Install Qelvo again."),
                    Utf8(u8"上次自动运行：程序的安装已损坏，请重新安装。")};
        case Attention::kScheduleBroken:
            return {"schedule-broken", Tr("Qelvo: the daily run cannot start"),
                    Tr("The program the daily run starts is gone or cannot run (moved, deleted or "
                       "updated elsewhere). Set the daily run up again: {1}",
                       StoreCookieAdvice()),
                    Utf8(u8"自动运行的程序已不存在或无法运行（被移动、删除或更新到别处）。"
                         u8"请重新勾选每日自动。")};
        case Attention::kFailingForDays: {
            std::string body =
                lastFailure.empty()
                    ? Tr("The daily runs could not reach the service, or the service failed, on "
                         "three days in a row. The cookie was not judged; check the network, or "
                         "see qelvo --status.")
                    : Tr("The daily runs could not reach the service, or the service failed, on "
                         "three days in a row. The cookie was not judged; check the network, or "
                         "see qelvo --status. Last: {1}",
                         FailureInWords(lastFailure));
            return {"failing-for-days", Tr("Qelvo: the service failed three days in a row"),
                    std::move(body), Utf8(u8"自动运行已连续三天失败：请检查网络或服务。")};
        }
        case Attention::kFirefoxEmpty:
            return {"firefox-empty", Tr("Qelvo: Firefox had no cookie"),
                    Tr("The daily run reads the cookie from Firefox, which had none for the "
                       "service (logged out there, or its profile gone), so it used the stored "
                       "cookie, which stops working when its login ends. Log in to the website "
                       "in Firefox again; the next run reads it."),
                    Utf8(u8"上次自动运行：Firefox 中没有该网站的 cookie，已改用保存的 cookie。"
                         u8"请在 Firefox 中重新登录网站。")};
        case Attention::kCookieExpiresSoon: {
            // Judged only with a date; "?" keeps the words whole if a caller has none.
            const std::string date =
                cookieEnd && cookieEnd->expires ? UtcMinute(*cookieEnd->expires) : "?";
            return {"cookie-expires-soon", Tr("Qelvo: the cookie expires soon"),
                    Tr("The stored cookie's expiry date is {1}, as its source gave it; once it "
                       "has passed the service may refuse it. Log in to the website again and "
                       "store the new cookie: {2}",
                       date, StoreCookieAdvice()),
                    Utf8(u8"已保存的 cookie 将于 ") + date +
                        Utf8(u8" 到期：请重新登录网站，在账号框中填写新的 "
                             u8"cookie，检测通过后在这里保存。")};
        }
    }
    return {};
}

}  // namespace qelvo::app
