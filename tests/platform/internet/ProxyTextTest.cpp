// The proxy text of a session read without a connection.

// Entries name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "platform/internet/ProxyText.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvo::platform::internet::detail {
namespace {

// Every entry in one line: "http|https|bare|socks", or "none".
std::string Rendered(const std::optional<ProxyEntries>& e) {
    return e ? e->http + "|" + e->https + "|" + e->bare + "|" + e->socks : "none";
}

TEST(ProxyText, EntriesOfEachKind) {
    struct Case {
        std::string text;
        std::string entries;
    } cases[] = {
        {"", "none"},
        {" ;\t; ", "none"},
        {"p", "||http://p:80|"},
        {"p:3128", "||http://p:3128|"},
        {"http=p:8080", "http://p:8080|||"},
        {"HTTPS=q", "|http://q:80||"},
        {"socks=s", "|||socks5h://s:1080"},
        {"SOCKS=s:9", "|||socks5h://s:9"},
        {"http=a;https=b\tSOCKS=c d", "http://a:80|http://b:80|http://d:80|socks5h://c:1080"},
        {"a b;c", "||http://c:80|"},  // a later entry of a kind replaces the earlier
        {"=p", "||http://p:80|"},     // an empty scheme is a bare entry
        {"ftp=p", "none"},
        {"http=", "none"},
        {"p/x", "none"},
        {"http=p@q", "none"},
        {"ftp=p bad/one http=h", "http://h:80|||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Rendered(ParseProxyText(c.text)), c.entries);
    }
}

TEST(ProxyText, EachSchemeItsEntryThenBareThenSocks) {
    const ProxyEntries all{.http = "H", .https = "S", .bare = "B", .socks = "K"};
    const ProxyEntries bareAndSocks{.bare = "B", .socks = "K"};
    const ProxyEntries socksOnly{.socks = "K"};
    const ProxyEntries httpOnly{.http = "H"};
    struct Case {
        const ProxyEntries& entries;
        bool secure;
        std::string proxy;
    } cases[] = {
        {all, false, "H"},         {all, true, "S"},       {bareAndSocks, false, "B"},
        {bareAndSocks, true, "B"}, {socksOnly, true, "K"}, {httpOnly, true, ""},
        {httpOnly, false, "H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Rendered(c.entries) + (c.secure ? " secure" : " plain"));
        EXPECT_EQ(ProxyFor(c.entries, c.secure), c.proxy);
    }
}

TEST(ProxyText, BypassListSeparators) {
    EXPECT_EQ(NoProxyList(""), "");
    EXPECT_EQ(NoProxyList("a b;c\td,e"), "a,b,c,d,e");
}

}  // namespace
}  // namespace qelvo::platform::internet::detail
