#include "platform/internet/Redirects.h"

#include "platform/internet/CurlLibrary.h"
#include "platform/internet/Flags.h"
#include "platform/internet/HttpText.h"

namespace qelvo::platform::internet::detail {

namespace {

const curl::Api& Curl() {
    return curl::Library();
}

struct CurlUrl {
    CURLU* h = Curl().url();
    ~CurlUrl() { Curl().url_cleanup(h); }
    CurlUrl() = default;
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    std::string Part(CURLUPart part) const {
        char* s = nullptr;
        if (h == nullptr || Curl().url_get(h, part, &s, 0) != CURLUE_OK || s == nullptr) {
            return {};
        }
        std::string out(s);
        Curl().free(s);
        return out;
    }
};

std::string_view Location(std::string_view block) {
    for (std::string_view line : SplitLines(block)) {
        if (StartsWithNoCase(line, "Location:")) {
            return TrimSpacesAndTabs(line.substr(9));
        }
    }
    return {};
}

}  // namespace

Method InitialMethod(std::string_view verb) {
    return {std::string(verb), verb != "GET"};
}

Method MethodAfterRedirect(const Method& m, long status) {
    if (status == 303) {
        return {m.verb == "HEAD" ? "HEAD" : "GET", false};
    }
    if ((status == 301 || status == 302) && m.verb == "POST") {
        return {"GET", false};
    }
    return m;
}

bool IsRedirectStatus(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<Hop> NextHop(const Hop& from, std::string_view headerBlock,
                           std::uint32_t securityFlags) {
    const std::string location(Location(headerBlock));
    CurlUrl resolved;
    if (location.empty() || resolved.h == nullptr ||
        Curl().url_set(resolved.h, CURLUPART_URL, from.url.c_str(), 0) != CURLUE_OK ||
        Curl().url_set(resolved.h, CURLUPART_URL, location.c_str(),
                       CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    Hop to;
    to.url = resolved.Part(CURLUPART_URL);
    // The rendered URL parsed once more, as the next transfer will see it.
    CurlUrl parsed;
    if (to.url.empty() || parsed.h == nullptr ||
        Curl().url_set(parsed.h, CURLUPART_URL, to.url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::string scheme = parsed.Part(CURLUPART_SCHEME);
    if (EqualNoCase(scheme, "https")) {
        to.secure = true;
    } else if (!EqualNoCase(scheme, "http")) {
        return std::nullopt;
    }
    if (to.secure && !from.secure && (securityFlags & kSecurityIgnoreRedirectToHttps) == 0) {
        return std::nullopt;
    }
    if (!to.secure && from.secure && (securityFlags & kSecurityIgnoreRedirectToHttp) == 0) {
        return std::nullopt;
    }
    to.host = parsed.Part(CURLUPART_HOST);
    return to;
}

bool DropsCredentials(const Hop& from, const Hop& to) {
    return !EqualNoCase(to.host, from.host) || (from.secure && !to.secure);
}

}  // namespace qelvo::platform::internet::detail
