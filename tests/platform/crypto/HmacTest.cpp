#include "platform/crypto/Hmac.h"
#include "text/Base64.h"
#include "text/UrlEncode.h"

#include <gtest/gtest.h>

#include <string>

namespace qelvo::platform::crypto {
namespace {

std::string Hex(const Sha256& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

Bytes AsBytes(const Sha256& digest) {
    return Bytes(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// RFC 4231 section 4 (case 5 truncates its output, so its full value is not in the RFC and
// it is left out); keys and data in hex.
TEST(HmacSha256, Rfc4231Vectors) {
    struct Case {
        const char* name;
        std::string key;
        std::string data;
        const char* expected;
    };
    const auto repeat = [](std::size_t n, char byte) { return std::string(n, byte); };
    const Case cases[] = {
        {"1", repeat(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"2", "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"3", repeat(20, '\xaa'), repeat(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"4",
         std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d", 13) +
             std::string("\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19", 12),
         repeat(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"6 (a key longer than the block)", repeat(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"7", repeat(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. "
         "The key needs to be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        const auto digest = HmacSha256(c.key, c.data, &reason);
        ASSERT_TRUE(digest.has_value()) << reason;
        EXPECT_EQ(Hex(*digest), c.expected);
    }
}

// NUL bytes are data, not the end of a C string, in the key and in the message; an empty key
// and an empty message are hashed as such (values from Python's hmac module).
TEST(HmacSha256, NulBytesAndEmptyInputs) {
    struct Case {
        std::string key;
        std::string message;
        const char* expected;
    };
    const Case cases[] = {
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {std::string("k\0x", 3), "m",
         "1e1d56f4a1561ff5faeb753d14ce78c6d64788076b24c104499be99c15b3135a"},
        {"k", std::string("m\0x", 3),
         "f187518dc8f566de6758c6f29581521945fbd7d31e7d54d7fd9985c35f39cca0"},
    };
    for (const Case& c : cases) {
        const auto digest = HmacSha256(c.key, c.message);
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(Hex(*digest), c.expected);
    }
}

// The two signing channels' own recipes, with their documentation's example secrets and
// fixed timestamps (the expected values computed independently).
TEST(HmacSha256, ChannelSignatures) {
    // DingTalk robot: key the secret, message "timestamp\nsecret" (milliseconds), the digest in
    // Base64, then URL-encoded for the query.
    const std::string secret = "this is secret";
    struct Case {
        const char* timestamp;
        const char* expected;
    };
    const Case dingtalk[] = {
        {"1599360473", "Aa897dtSTyHzD0ZCF2%2Bph58VjSQ6lUYLT11QvLTQCnU%3D"},
        {"1575965555000", "GMTd1V18TxxcFRPoQw33fMAbyuzA8a5fZ0P1oUdqMT4%3D"},
    };
    for (const Case& c : dingtalk) {
        const auto digest = HmacSha256(secret, std::string(c.timestamp) + "\n" + secret);
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(UrlEncode(Base64(AsBytes(*digest))).str(), c.expected);
    }

    // Feishu bot: "timestamp\nsecret" (seconds) is the key and the message is empty; the
    // digest in Base64 goes into the JSON body as it is.
    struct Secret {
        const char* secret;
        const char* expected;
    };
    const Secret feishu[] = {
        {"test-secret", "wSds2BzzFIIGf/WrhUO+NI1q/9j+FRJd3JNHKAq0NZY="},
        {"nIMtb7r3N9pkXyXdtAbx6e", "8XkigV4ad5JPY2LaX299xcMMDywUX9buomtj9pY5MiY="},
    };
    for (const Secret& c : feishu) {
        const auto digest = HmacSha256(std::string("1599360473\n") + c.secret, "");
        ASSERT_TRUE(digest.has_value());
        EXPECT_EQ(Base64(AsBytes(*digest)).str(), c.expected);
    }
}

}  // namespace
}  // namespace qelvo::platform::crypto
