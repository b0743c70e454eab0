// The layer built to load a crypto library that does not exist (see CMakeLists.txt): a hash
// is refused with the reason, never a crash, and every later one the same way.
#include "platform/crypto/Hmac.h"

#include <gtest/gtest.h>

namespace qelvo::platform::crypto {
namespace {

TEST(MissingCryptoLibrary, EveryHashFailsWithItsReason) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string reason;
        EXPECT_FALSE(HmacSha256("key", "message", &reason).has_value());
        EXPECT_NE(reason.find("qelvo-no-such-library"), std::string::npos) << reason;
        EXPECT_FALSE(HmacSha256("key", "message").has_value());
    }
}

}  // namespace
}  // namespace qelvo::platform::crypto
