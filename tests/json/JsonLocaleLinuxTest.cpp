// The JSON document under a user locale with a comma as the decimal mark. Linux only: the
// locale is built with glibc's localedef and selected through LOCPATH; a Windows program's
// C run-time takes its numeric locale from the system's own locale names instead.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "json/JsonDocument.h"
#include "tests/json/JsonTestSupport.h"

namespace qelvo {
namespace {

// LC_NUMERIC with a comma as the decimal mark while it lives, as in a program started under
// such a user locale (the application object adopts the user's locale). The locale is built
// here with localedef from a few lines, so it needs no locale data installed on the machine.
class CommaDecimalLocale {
  public:
    CommaDecimalLocale() {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "json-locale-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        dir_ = pattern;
        {
            std::ofstream charmap(dir_ / "ascii.cm");
            charmap << "<code_set_name> ANSI_X3.4-1968\n<mb_cur_max> 1\n<mb_cur_min> 1\n"
                       "CHARMAP\n";
            for (int c = 0; c < 128; ++c) {
                char line[32];
                std::snprintf(line, sizeof line, "<U%04X> \\x%02x\n", c, c);
                charmap << line;
            }
            charmap << "END CHARMAP\n";
            std::ofstream source(dir_ / "comma.src");
            source << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\n"
                      "grouping -1\nEND LC_NUMERIC\n";
        }
        // Warnings about the categories left out make localedef exit non-zero; whether the
        // locale can be set is what counts.
        const std::string d = dir_.string();
        const std::string build = "I18NPATH='" + d + "' localedef -c -f '" + d + "/ascii.cm' -i '" +
                                  d + "/comma.src' '" + d + "/comma' >/dev/null 2>&1";
        (void)std::system(build.c_str());
        if (const char* locpath = std::getenv("LOCPATH"))
            savedLocpath_ = locpath;
        savedNumeric_ = std::setlocale(LC_NUMERIC, nullptr);
        setenv("LOCPATH", d.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~CommaDecimalLocale() {
        if (!savedNumeric_.empty())
            std::setlocale(LC_NUMERIC, savedNumeric_.c_str());
        if (savedLocpath_)
            setenv("LOCPATH", savedLocpath_->c_str(), 1);
        else
            unsetenv("LOCPATH");
        std::error_code ignored;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ignored);
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    [[nodiscard]] bool active() const { return active_; }

  private:
    std::filesystem::path dir_;
    std::string savedNumeric_;
    std::optional<std::string> savedLocpath_;
    bool active_ = false;
};

TEST(JsonChange, SetNumberIgnoresTheNumericLocale) {
    CommaDecimalLocale comma;
    ASSERT_TRUE(comma.active()) << "localedef could not build a comma-decimal locale";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");  // the locale is in force for the C library
    // "1,5" would be a comma expression: it stores 1 and still reads true.
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"},
        {-0.000012345, "-0.000012345"},
        {1234567890123456.0, "1234567890123000"},
        {0.1 + 0.2, "0.3"},
        {1e-7, "1e-7"},
        {-2.5e300, "-2.5e+300"},
    };
    JsonDocument doc;
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(doc.SetNumber("n", number));
        EXPECT_EQ(doc.GetText("n"), Text(text));
    }
}

}  // namespace
}  // namespace qelvo
