#include "text/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvo {
namespace {

// RFC 4648 section 10, then the bytes that use the alphabet's last two characters and every
// bit of a group.
TEST(Base64Test, Table) {
    struct Case {
        std::string input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
        {"\xff\xff\xff", "////"},
        {std::string("\0\0\0\0", 4), "AAAAAA=="},
        {std::string(
             "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b"
             "\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7"
             "\xe3\x9e\xbb\xf3\xdf\xbf",
             48),
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Base64(Bytes(c.input)).str(), c.expected);
    }
}

}  // namespace
}  // namespace qelvo
