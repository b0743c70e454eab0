// The message call: the person's language chosen as gettext and Windows choose it, the compiled
// catalog read safely, and placeholders numbered so a translation may reorder them.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/run/Language.h"
#include "app/run/MessageCatalog.h"
#include "platform/locale/UserLanguage.h"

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

TEST(Language, TheFirstNameThisProgramSpeaksDecides) {
    using L = Language;
    const struct {
        std::vector<std::string> names;
        Language expected;
    } cases[] = {
        {{"zh_CN.UTF-8"}, L::kChinese},
        {{"zh_SG"}, L::kChinese},
        {{"zh"}, L::kChinese},
        {{"zh-Hans-HK"}, L::kChinese},  // Windows names: the script decides
        {{"zh-CN"}, L::kChinese},
        {{"ZH_cn.gb18030@euro"}, L::kChinese},
        {{"zh_TW.UTF-8"}, L::kEnglish},     // traditional: no catalog, so English at the end
        {{"zh_HK", "zh_CN"}, L::kChinese},  // passed over as gettext passes over it
        {{"zh-Hant-TW"}, L::kEnglish},
        {{"zh_MO"}, L::kEnglish},
        {{"C"}, L::kEnglish},
        {{"POSIX", "zh_CN"}, L::kEnglish},
        {{"C.UTF-8"}, L::kEnglish},
        {{"en_GB.UTF-8", "zh_CN"}, L::kEnglish},
        {{"fr_FR", "de", "zh_CN.UTF-8"}, L::kChinese},
        {{"fr_FR"}, L::kEnglish},
        {{"zhx_CN"}, L::kEnglish},
        {{""}, L::kEnglish},
        {{}, L::kEnglish},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& name : c.names)
            joined += name + ":";
        EXPECT_EQ(LanguageOf(c.names), c.expected) << joined;
    }
}

TEST(Language, GettextOrderLanguageFirstUnlessTheLocaleIsC) {
    using platform::locale::GettextLanguages;
    using V = std::vector<std::string>;
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    EXPECT_EQ(GettextLanguages("", "", "", ""), V{"C"});
    EXPECT_EQ(GettextLanguages("zh_CN", "", "", ""), V{"C"});  // no locale: untranslated
    EXPECT_EQ(GettextLanguages("zh_CN", "C", "", "en_US.UTF-8"), V{"C"});
    EXPECT_EQ(GettextLanguages("zh_CN", "POSIX", "", ""), V{"C"});
    EXPECT_EQ(GettextLanguages("", "", "", "zh_CN.UTF-8"), V{"zh_CN.UTF-8"});
    EXPECT_EQ(GettextLanguages("", "", "en_US.UTF-8", "zh_CN.UTF-8"), V{"en_US.UTF-8"});
    EXPECT_EQ(GettextLanguages("", "de_DE", "en_US", "zh_CN"), V{"de_DE"});
    EXPECT_EQ(GettextLanguages("en:zh_CN", "C.UTF-8", "", ""), (V{"en", "zh_CN", "C.UTF-8"}));
    EXPECT_EQ(GettextLanguages("zh_TW::zh_CN:", "", "", "fr_FR"), (V{"zh_TW", "zh_CN", "fr_FR"}));
    EXPECT_EQ(GettextLanguages("zh_CN", "C", "", "zh_CN.UTF-8"), V{"C"});  // LC_ALL rules
}

// A .mo file as msgfmt writes it, in either byte order, from pairs sorted by msgid.
std::vector<unsigned char> Mo(const std::vector<std::pair<std::string, std::string>>& pairs,
                              bool bigEndian = false) {
    std::vector<unsigned char> out;
    const auto word = [&](std::uint32_t w) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(w >> (bigEndian ? 24 - 8 * i : 8 * i)));
    };
    const auto n = static_cast<std::uint32_t>(pairs.size());
    word(0x950412de);
    word(0);
    word(n);
    word(28);
    word(28 + 8 * n);
    word(0);
    word(0);
    std::uint32_t at = 28 + 16 * n;
    for (const auto& p : pairs)
        word(static_cast<std::uint32_t>(p.first.size())), word(at),
            at += static_cast<std::uint32_t>(p.first.size()) + 1;
    for (const auto& p : pairs)
        word(static_cast<std::uint32_t>(p.second.size())), word(at),
            at += static_cast<std::uint32_t>(p.second.size()) + 1;
    for (const auto& p : pairs)
        out.insert(out.end(), p.first.c_str(), p.first.c_str() + p.first.size() + 1);
    for (const auto& p : pairs)
        out.insert(out.end(), p.second.c_str(), p.second.c_str() + p.second.size() + 1);
    return out;
}

TEST(MessageCatalog, FindsEveryMessageInEitherByteOrder) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"", "Content-Type: text/plain; charset=UTF-8\n"},
        {"Apple {1}", "苹果 {1}"},
        {"Banana", "香蕉"},
        {"Cherry", ""},  // translated as nothing: not translated
        {"cherry", "樱桃"},
    };
    for (const bool big : {false, true}) {
        const std::vector<unsigned char> bytes = Mo(pairs, big);
        const MessageCatalog catalog(bytes);
        EXPECT_EQ(catalog.Size(), 5u);
        EXPECT_EQ(catalog.Find("Apple {1}"), "苹果 {1}");
        EXPECT_EQ(catalog.Find("Banana"), "香蕉");
        EXPECT_EQ(catalog.Find("cherry"), "樱桃");
        EXPECT_EQ(catalog.Find("Cherry"), std::nullopt);
        EXPECT_EQ(catalog.Find("Apple"), std::nullopt);
        EXPECT_EQ(catalog.Find("Zebra"), std::nullopt);
        EXPECT_EQ(catalog.Find(""), "Content-Type: text/plain; charset=UTF-8\n");
    }
}

TEST(MessageCatalog, BytesThatAreNoCatalogMakeAnEmptyOne) {
    const std::vector<unsigned char> good = Mo({{"A", "甲"}, {"B", "乙"}});
    const auto broken = [&](auto change) {
        std::vector<unsigned char> bytes = good;
        change(bytes);
        return bytes;
    };
    const std::vector<std::vector<unsigned char>> cases = {
        {},
        std::vector<unsigned char>(good.begin(), good.begin() + 19),  // a header cut short
        broken([](auto& b) { b[0] = 0; }),                            // no magic number
        broken([](auto& b) { b[8] = 0xff; }),                         // more entries than bytes
        broken([](auto& b) { b[15] = 0x7f; }),                        // a table far outside
        broken([](auto& b) { b[28 + 4 + 3] = 0x7f; }),                // a string far outside
        broken([](auto& b) { b[28] = 0xff; }),                        // a string too long
        std::vector<unsigned char>(good.begin(), good.end() - 1),     // the last NUL missing
        Mo({{"B", "乙"}, {"A", "甲"}}),                               // not sorted
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MessageCatalog catalog(cases[i]);
        EXPECT_EQ(catalog.Size(), 0u) << "case " << i;
        EXPECT_EQ(catalog.Find("A"), std::nullopt) << "case " << i;
        EXPECT_EQ(catalog.Original(0), "") << "case " << i;
    }
    EXPECT_EQ(MessageCatalog(good).Find("B"), "乙");
}

std::set<std::string> Placeholders(std::string_view text) {
    std::set<std::string> found;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '{' && text[i + 1] == '{') {
            ++i;
        } else if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' &&
                   text[i + 2] == '}') {
            found.insert(std::string(text.substr(i, 3)));
        }
    }
    return found;
}

// msgfmt checks printf formats, not ours: a translation that loses or invents a {N} would drop
// an argument or print "{3}".
TEST(MessageCatalog, EveryChineseTranslationKeepsTheSamePlaceholders) {
    const MessageCatalog& catalog = ChineseCatalog();
    for (std::size_t i = 0; i < catalog.Size(); ++i) {
        const std::string_view msgid = catalog.Original(i);
        if (msgid.empty())
            continue;  // the header
        EXPECT_EQ(Placeholders(msgid), Placeholders(catalog.Translation(i)))
            << "po/zh_CN.po: the translation of \"" << msgid << "\" is \"" << catalog.Translation(i)
            << "\": its {N} must be the same set as the English one's";
    }
}

}  // namespace
}  // namespace qelvo::app
