// The redirect policy without a connection.
#include "platform/internet/Redirects.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/internet/Internet.h"

namespace qelvo::platform::internet::detail {
namespace {

// Each case pairs a verb and its flag with a redirect status and the method the next hop must use:
// 301 and 302 turn only POST into GET, 303 turns every verb but HEAD into GET, and 307 and 308
// keep verb and flag. The flag is cleared whenever the verb becomes GET and when HEAD follows a
// 303, and kept otherwise; InitialMethod sets it for HEAD but not for GET.
TEST(Redirects, MethodOfTheNextHop) {
    struct Case {
        Method before;
        long status;
        Method after;
    } cases[] = {
        {{"POST", true}, 301, {"GET", false}},   {{"POST", true}, 302, {"GET", false}},
        {{"POST", true}, 303, {"GET", false}},   {{"POST", true}, 307, {"POST", true}},
        {{"POST", true}, 308, {"POST", true}},   {{"PUT", true}, 302, {"PUT", true}},
        {{"PUT", true}, 303, {"GET", false}},    {{"HEAD", true}, 303, {"HEAD", false}},
        {{"HEAD", true}, 302, {"HEAD", true}},   {{"GET", false}, 301, {"GET", false}},
        {{"DELETE", true}, 303, {"GET", false}}, {{"OPTIONS", true}, 301, {"OPTIONS", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.verb + " " + std::to_string(c.status));
        EXPECT_EQ(MethodAfterRedirect(c.before, c.status), c.after);
    }
    EXPECT_EQ(InitialMethod("GET"), (Method{"GET", false}));
    EXPECT_EQ(InitialMethod("HEAD"), (Method{"HEAD", true}));
    // Only 301, 302, 303, 307 and 308 lead on; 300, 304, 305, 306 and 309 are not redirects here,
    // just as no 1xx, 2xx or 4xx is.
    for (long status : {100L, 200L, 300L, 304L, 305L, 306L, 309L, 400L}) {
        EXPECT_FALSE(IsRedirectStatus(status)) << status;
    }
    for (long status : {301L, 302L, 303L, 307L, 308L}) {
        EXPECT_TRUE(IsRedirectStatus(status)) << status;
    }
}

// One hop in one line: "url host secure", or "none" when the 3xx is the answer.
std::string Rendered(const std::optional<Hop>& hop) {
    return hop ? hop->url + " " + hop->host + (hop->secure ? " secure" : " plain") : "none";
}

// The flags gate a change of scheme: HTTP to HTTPS needs kSecurityIgnoreRedirectToHttps, HTTPS to
// HTTP needs kSecurityIgnoreRedirectToHttp, and any other scheme or a missing Location gives no
// hop even with both. A relative Location resolves against the hop's folder, so c from /a/b?q
// becomes /a/c. Credentials are dropped for another host or a step down to HTTP, but not for the
// same host written in other case.
TEST(Redirects, NextHopAndWhatItDrops) {
    const Hop plain{.url = "http://h:8080/a/b?q", .host = "h", .secure = false};
    const Hop secure{.url = "https://h:8443/a", .host = "h", .secure = true};
    const std::uint32_t both = kSecurityIgnoreRedirectToHttps | kSecurityIgnoreRedirectToHttp;
    struct Case {
        const char* name;
        const Hop& from;
        std::string location;  // "" = no Location line
        std::uint32_t flags;
        std::string next;
        bool drops;
    } cases[] = {
        {"absolute path", plain, "/c", 0, "http://h:8080/c h plain", false},
        {"relative path", plain, "c", 0, "http://h:8080/a/c h plain", false},
        {"another host", plain, "http://o:81/x", 0, "http://o:81/x o plain", true},
        {"host case is the same host", plain, "http://H:8080/x", 0, "http://H:8080/x H plain",
         false},
        {"blanks encoded", plain, "/s p", 0, "http://h:8080/s%20p h plain", false},
        {"to HTTPS without its bit", plain, "https://h/x", 0, "none", false},
        {"to HTTPS with it", plain, "https://h/x", kSecurityIgnoreRedirectToHttps,
         "https://h/x h secure", false},
        {"to HTTP without its bit", secure, "http://h/x", kSecurityIgnoreRedirectToHttps, "none",
         false},
        {"to HTTP with it", secure, "http://h/x", both, "http://h/x h plain", true},
        {"HTTPS to HTTPS", secure, "/z", 0, "https://h:8443/z h secure", false},
        {"another scheme", plain, "ftp://h/x", both, "none", false},
        {"no Location", plain, "", both, "none", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header's name is in lower case, with blanks around its value, so NextHop must match
        // the name in any case and trim the value.
        const std::string block = "HTTP/1.1 302 Found\r\n" +
                                  (c.location.empty() ? "" : "location:  " + c.location + " \r\n") +
                                  "Content-Length: 0\r\n\r\n";
        const std::optional<Hop> next = NextHop(c.from, block, c.flags);
        EXPECT_EQ(Rendered(next), c.next);
        // DropsCredentials is asked only of a hop that exists.
        if (next) {
            EXPECT_EQ(DropsCredentials(c.from, *next), c.drops);
        }
    }
}

}  // namespace
}  // namespace qelvo::platform::internet::detail
