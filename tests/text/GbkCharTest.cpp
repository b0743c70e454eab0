#include "text/GbkChar.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qelvo {
namespace {

// The characters of `s` as the rule steps through them, joined by "|".
std::string Characters(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t next = NextGbkChar(s, i);
        if (i > 0)
            out += '|';
        out += s.substr(i, next - i);
        i = next;
    }
    return out;
}

TEST(GbkCharTest, CharactersOfTexts) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"ascii", "ab c", "a|b| |c"},
        {"two GBK characters", "\xD6\xD0\xCE\xC4", "\xD6\xD0|\xCE\xC4"},
        {"letter as trail byte", "\x81Zz", "\x81Z|z"},
        {"ideographic space", "\xA1\xA1 ", "\xA1\xA1| "},
        {"trail 7F, no GBK trail, still taken", "\x81\x7Fx", "\x81\x7F|x"},
        // 0x80 and 0xFF lead as well, even where a decoder would read 0x80 alone (the euro
        // sign) or reject 0xFF: the byte after them is theirs, a CR of a separator included.
        {"80 takes the CR of CR LF", "a\x80\r\nb", "a|\x80\r|\n|b"},
        {"FF leads", "\xFFxy", "\xFFx|y"},
        {"80 80 80", "\x80\x80\x80", "\x80\x80|\x80"},
        {"lone lead at the end", "a\x81", "a|\x81"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Characters(c.text), c.want);
    }
}

}  // namespace
}  // namespace qelvo
