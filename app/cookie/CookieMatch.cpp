#include "app/cookie/CookieMatch.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "app/cookie/CookieText.h"
#include "app/run/Language.h"

namespace qelvo::app::detail {

namespace {

// RFC 6265 5.1.3: a host name matches itself and its parent domains; an IP address only itself.
bool DomainMatches(std::string_view host, std::string_view domain) {
    if (host == domain)
        return true;
    const bool address = host.find_first_not_of("0123456789.") == std::string_view::npos;
    return !address && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 5.1.4.
bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath)
        return true;
    return requestPath.starts_with(cookiePath) &&
           (cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/');
}

bool Receives(const CookieTarget& target, const KeptCookie& cookie) {
    std::string domain = Lower(cookie.domain);
    if (domain.starts_with('.'))
        domain.erase(0, 1);
    if (domain.empty())
        return false;
    if (cookie.hostOnly ? target.host != domain : !DomainMatches(target.host, domain))
        return false;
    if (cookie.secure && !target.https)
        return false;
    // A path that is not one is the default-path of a cookie set by a page at the root.
    const std::string_view path =
        cookie.path.starts_with('/') ? std::string_view(cookie.path) : std::string_view("/");
    for (const std::string& requestPath : target.paths)
        if (!PathMatches(requestPath, path))
            return false;
    return true;
}

}  // namespace

std::optional<std::int64_t> Seconds(double value) {
    constexpr double kFar = 1e13;  // about the year 318,000
    if (std::isnan(value))
        return std::nullopt;
    return static_cast<std::int64_t>(std::floor(std::fmax(-kFar, std::fmin(kFar, value))));
}

bool Taking::Offer(const KeptCookie& cookie) {
    ++offered_;
    if (cookie.expires && *cookie.expires <= now_) {
        ++expired_;
        return true;
    }
    if (!Receives(target_, cookie))
        return true;
    // A browser never holds such a cookie; sent, it would end the header or split a pair.
    if (HasControlByte(cookie.name) || HasControlByte(cookie.value) ||
        cookie.name.find(';') != std::string::npos || cookie.value.find(';') != std::string::npos) {
        problem_ = Tr("has a control byte or a \";\" in the name or value of its cookie number {1}",
                      std::to_string(offered_));
        return false;
    }
    if (!cookie_.empty())
        cookie_ += "; ";
    // RFC 6265bis: a cookie without a name is sent as its value alone.
    cookie_ += cookie.name.empty() ? cookie.value : cookie.name + "=" + cookie.value;
    ++taken_;
    if (cookie.expires && (!expires_ || *cookie.expires < *expires_))
        expires_ = cookie.expires;
    if (cookie_.size() > kMaxCookieBytes) {
        problem_ = Tr("holds more than {1} KiB of cookies for {2}: not one session's cookie",
                      std::to_string((kMaxCookieBytes + 1) / 1024), target_.host);
        return false;
    }
    return true;
}

FormCookie Taking::Result() {
    if (!problem_.empty())
        return Refused(form_, problem_);
    if (taken_ == 0) {
        const bool json = form_ == CookieForm::kJson;
        if (offered_ == 0)
            return Refused(form_, json ? Tr("is a cookie editor's JSON export that holds no cookie")
                                       : Tr("is a cookies.txt file that holds no cookie"));
        const std::string offered = std::to_string(offered_), expired = std::to_string(expired_);
        const std::string why =
            offered_ == 1  ? (expired_ > 0 ? Tr("1 cookie, 1 of them expired") : Tr("1 cookie"))
            : expired_ > 0 ? Tr("{1} cookies, {2} of them expired", offered, expired)
                           : Tr("{1} cookies", offered);
        return Refused(form_, json ? Tr("is a cookie editor's JSON export without a cookie that "
                                        "{1} receives ({2}): export the cookies while logged in "
                                        "to its website",
                                        target_.host, why)
                                   : Tr("is a cookies.txt file without a cookie that {1} receives "
                                        "({2}): export the cookies while logged in to its website",
                                        target_.host, why));
    }
    FormCookie result;
    result.cookie = std::move(cookie_);
    result.form = form_;
    result.taken = taken_;
    result.offered = offered_;
    result.dated = true;
    result.expires = expires_;
    return result;
}

}  // namespace qelvo::app::detail
