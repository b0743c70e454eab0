// The text of a mail message: addresses, the encoded subject, quoted-printable, the whole.
#include "platform/internet/MailText.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvo::platform::internet {
namespace {

TEST(MailText, Addresses) {
    struct Case {
        std::string address;
        bool valid;
    };
    const Case cases[] = {
        {"me@example.com", true},
        {"a.b+tag@sub.example.cn", true},
        {"", false},
        {"me", false},
        {"@example.com", false},
        {"me@", false},
        {"me@a@b", false},
        {"me@example.com\r\nBcc: spy@evil.invalid", false},  // a header of its own
        {"me@example.com>, <spy@evil.invalid", false},       // a second recipient
        {"me @example.com", false},
        {"\"me\"@example.com", false},
        {"me;x@example.com", false},
        {std::string(250, 'a') + "@b.cn", false},  // over 254 bytes
        {std::string(249, 'a') + "@b.cn", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsMailAddress(c.address), c.valid);
    }
}

TEST(MailText, EncodedSubject) {
    const std::string check = "\xE6\xA3\x80\xE6\xB5\x8B";  // two characters, 3 bytes each
    const std::string checkQ = "=E6=A3=80=E6=B5=8B";
    struct Case {
        const char* name;
        std::string subject;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Run done: 3/4 (ok!)", "=?UTF-8?Q?Run_done=3A_3/4_=28ok!=29?="},
        {"the signs of the encoding itself", "a=?_b", "=?UTF-8?Q?a=3D=3F=5Fb?="},
        {"UTF-8", check + " ok", "=?UTF-8?Q?" + checkQ + "_ok?="},
        // 63 characters of encoded text fit a word: seven 3-byte characters, the eighth
        // starts the next word whole.
        {"folded between characters", check + check + check + check,
         "=?UTF-8?Q?" + checkQ + checkQ + checkQ + "=E6=A3=80?=\r\n =?UTF-8?Q?=E6=B5=8B?="},
        {"a byte that is no UTF-8, and a sequence cut short", "\xFF\xE6\xA3",
         "=?UTF-8?Q?=FF=E6=A3?="},
        {"line breaks cannot end the header", "a\r\nBcc: x", "=?UTF-8?Q?a=0D=0ABcc=3A_x?="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EncodeSubject(c.subject), c.expected);
    }
}

TEST(MailText, QuotedPrintable) {
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    const std::string a74(74, 'a');
    const Case cases[] = {
        {"empty", "", ""},
        {"plain", "Hello, world.", "Hello, world."},
        {"equals sign and UTF-8", "a=b \xC3\xA9", "a=3Db =C3=A9"},
        {"every line break becomes CR LF", "1\n2\r3\r\n4", "1\r\n2\r\n3\r\n4"},
        {"space and tab before a break or at the end", "a \nb\t", "a=20\r\nb=09"},
        {"a line of 75 stays", a74 + "b", a74 + "b"},
        {"a line of 76 is broken", a74 + "bc", a74 + "b=\r\nc"},
        {"an escape is never cut", a74 + "=", a74 + "=\r\n=3D"},
        {"control bytes and NUL", std::string("\x01\x7F\0x", 4), "=01=7F=00x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuotedPrintable(c.body), c.expected);
    }
}

TEST(MailText, WholeMessage) {
    // 2026-12-14 18:25:20 UTC, a Monday.
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1797272720));
    const auto message = ComposeMail("me@example.com", {"a@example.com", "b@example.cn"}, "Qelvo",
                                     "Done.\nTotal 42", when);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message,
              "Date: Mon, 14 Dec 2026 18:25:20 +0000\r\n"
              "From: me@example.com\r\n"
              "To: a@example.com, b@example.cn\r\n"
              "Subject: =?UTF-8?Q?Qelvo?=\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=UTF-8\r\n"
              "Content-Transfer-Encoding: quoted-printable\r\n"
              "\r\n"
              "Done.\r\n"
              "Total 42\r\n");

    EXPECT_FALSE(ComposeMail("me@example.com", {}, "s", "b", when));
    EXPECT_FALSE(ComposeMail("me\n@example.com", {"a@example.com"}, "s", "b", when));
    EXPECT_FALSE(ComposeMail("me@example.com", {"a@example.com", "bad"}, "s", "b", when));
}

}  // namespace
}  // namespace qelvo::platform::internet
