#include "app/cookie/CookieForms.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "app/cookie/CookieCurl.h"
#include "app/cookie/CookieJson.h"
#include "app/cookie/CookieLine.h"
#include "app/cookie/CookieText.h"
#include "app/cookie/CookiesTxt.h"
#include "app/run/Language.h"
#include "platform/codepage/Ascii.h"

namespace qelvo::app {

namespace {

using detail::FromBare;
using detail::FromCookiesTxt;
using detail::FromCurl;
using detail::FromHeaderLine;
using detail::FromJson;
using detail::HasLineBreak;
using detail::Lower;
using detail::Refused;
using detail::StartsWithCurl;
using detail::StartsWithIgnoringCase;
using detail::TrimSpace;
using platform::codepage::EqualIgnoringAsciiCase;

}  // namespace

CookieTarget CookieTargetOf(std::string_view base, const std::vector<std::string_view>& paths) {
    CookieTarget target;
    const std::size_t scheme = base.find("://");
    if (scheme != std::string_view::npos) {
        target.https = EqualIgnoringAsciiCase(base.substr(0, scheme), "https");
        base.remove_prefix(scheme + 3);
    }
    target.host = Lower(base.substr(0, base.find_first_of(":/")));
    for (std::string_view path : paths)
        target.paths.emplace_back(path.substr(0, path.find('?')));
    return target;
}

namespace {

FormCookie AnyForm(std::string_view text, const CookieTarget& target, std::int64_t now) {
    const std::string_view whole = TrimSpace(text);
    if (whole.empty())
        return Refused(CookieForm::kBare, Tr("is empty"));
    if (whole.starts_with('[') || whole.starts_with('{'))
        return FromJson(whole, target, now);
    if (StartsWithCurl(whole))
        return FromCurl(whole);
    if (StartsWithIgnoringCase(whole, "cookie:") && !HasLineBreak(whole))
        return FromHeaderLine(whole);
    if (std::optional<FormCookie> file = FromCookiesTxt(whole, target, now))
        return *std::move(file);
    return FromBare(text);
}

}  // namespace

FormCookie CookieFromForms(std::string_view text, const CookieTarget& target, std::int64_t now) {
    FormCookie got = AnyForm(text, target, now);
    if (got.problem.empty() && got.cookie.size() > kMaxCookieBytes)
        return Refused(got.form,
                       got.form == CookieForm::kBare
                           ? Tr("is larger than {1} KiB: not one session's cookie",
                                std::to_string((kMaxCookieBytes + 1) / 1024))
                           : Tr("gives a cookie larger than {1} KiB: not one session's cookie",
                                std::to_string((kMaxCookieBytes + 1) / 1024)));
    if (!got.problem.empty() || got.form == CookieForm::kBare)
        return got;
    // The cookie is stored and read back as a bare one, and must read back as itself.
    const FormCookie again = AnyForm(got.cookie, target, now);
    if (again.form != CookieForm::kBare || !again.problem.empty() || again.cookie != got.cookie)
        return Refused(got.form,
                       Tr("gives a cookie no browser sends: it starts or ends with a blank, or "
                          "starts as another form does"));
    return got;
}

std::string TakenInWords(const FormCookie& taken, const CookieTarget& target) {
    const std::string n = std::to_string(taken.taken);
    switch (taken.form) {
        case CookieForm::kBare:
            return {};
        case CookieForm::kHeaderLine:
            return taken.taken == 1 ? Tr("took 1 cookie from the Cookie: line")
                                    : Tr("took {1} cookies from the Cookie: line", n);
        case CookieForm::kCurl:
            return taken.taken == 1 ? Tr("took 1 cookie from the cURL command")
                                    : Tr("took {1} cookies from the cURL command", n);
        case CookieForm::kCookiesTxt:
        case CookieForm::kJson:
        case CookieForm::kFirefox:
            break;
    }
    const std::string source = taken.form == CookieForm::kJson      ? Tr("the JSON export")
                               : taken.form == CookieForm::kFirefox ? Tr("Firefox")
                                                                    : Tr("the cookies.txt file");
    const std::string end = taken.expires ? Tr("the first expiring {1}", UtcMinute(*taken.expires))
                                          : Tr("all ending with the browser session");
    if (taken.offered == 1)
        return Tr("took {1} of 1 cookie from {2} (those {3} receives), {4}", n, source, target.host,
                  end);
    return Tr("took {1} of {2} cookies from {3} (those {4} receives), {5}", n,
              std::to_string(taken.offered), source, target.host, end);
}

std::string UtcMinute(std::int64_t seconds) {
    using namespace std::chrono;
    constexpr std::int64_t kLast = 253402300799;  // 9999-12-31 23:59:59
    const sys_seconds at{std::chrono::seconds(std::max<std::int64_t>(0, std::min(seconds, kLast)))};
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss time(at - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

}  // namespace qelvo::app
