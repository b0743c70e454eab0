// The message call's placeholders: numbered so a translation may reorder them.
#include <gtest/gtest.h>

#include <string>

#include "app/run/Language.h"

namespace qelvo::app {
namespace {

TEST(Language, PlaceholdersTakeTheirArgumentByNumber) {
    const std::string path = "/home/a/.config/qelvo/cookie";
    EXPECT_EQ(Tr("Stored the cookie in {1}.", path), "Stored the cookie in " + path + ".");
    EXPECT_EQ(Tr("{2} before {1}", "one", "two"), "two before one");
    EXPECT_EQ(Tr("{1}{1}", "ab"), "abab");
    EXPECT_EQ(Tr("no arguments {1}"), "no arguments {1}");         // left as written
    EXPECT_EQ(Tr("{{1} is literal", "x"), "{1} is literal");       // "{{" escapes
    EXPECT_EQ(Tr("{0} and {x} and {", "x"), "{0} and {x} and {");  // not placeholders
    EXPECT_EQ(Tr("{1}", "{2}", "y"), "{2}");                       // an argument is never re-read
}

}  // namespace
}  // namespace qelvo::app
