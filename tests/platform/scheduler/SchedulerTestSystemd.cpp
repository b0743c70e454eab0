#include <gtest/gtest.h>

#include "platform/scheduler/SystemdUnits.h"

namespace qelvo::platform::scheduler {
namespace {

TEST(SystemdUnits, ExecWordsKeepPathsAsTheyAre) {
    struct Case {
        const char* word;
        const char* line;
    } cases[] = {
        {"/usr/lib/qelvo/qelvo", R"("/usr/lib/qelvo/qelvo")"},
        {"/opt/my qelvo/qelvo", R"("/opt/my qelvo/qelvo")"},
        {"/home/a/100%/$HOME/q", R"("/home/a/100%%/$$HOME/q")"},  // no specifier, no variable
        {R"(/x/"quoted"\b)", R"("/x/\"quoted\"\\b")"},
        {"--scheduled", R"("--scheduled")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecWord(c.word), c.line) << c.word;
    EXPECT_NE(ServiceUnit("/opt/my qelvo/qelvo", {"--check", "--stored-cookie"})
                  .find("\nExecStart=\"/opt/my qelvo/qelvo\" \"--check\" \"--stored-cookie\"\n"),
              std::string::npos);
}

TEST(SystemdUnits, TheDropInsTimeReadsBackAndNothingElseDoes) {
    for (const auto& [hour, minute] : {std::pair{0, 0}, {9, 5}, {23, 59}}) {
        const std::string text = TimeDropIn(hour, minute);
        EXPECT_EQ(DropInTime(text), (std::pair{hour, minute})) << text;
        EXPECT_NE(text.find("\nOnCalendar=\nOnCalendar=*-*-* "), std::string::npos)
            << "the package's daily time is reset, not added to";
        EXPECT_NE(text.find("\nRandomizedDelaySec=30min\n"), std::string::npos);
    }
    for (const char* foreign : {"", "[Timer]\nOnCalendar=*-*-* 09:30:00\n",
                                "# Written by qelvo --daily\nOnCalendar=*-*-* 9:30:00\n",
                                "# Written by qelvo --daily\nOnCalendar=*-*-* 24:00:00\n"})
        EXPECT_EQ(DropInTime(foreign), std::nullopt) << foreign;
    EXPECT_TRUE(TimerUnit().starts_with(kWrittenMark));
    EXPECT_TRUE(ServiceUnit("/q", {}).starts_with(kWrittenMark));
}

}  // namespace
}  // namespace qelvo::platform::scheduler
