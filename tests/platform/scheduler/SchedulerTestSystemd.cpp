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
        {"/x/line\nbreak\t", R"("/x/line\x0abreak\x09")"},  // a raw line break ends the line
        {"--scheduled", R"("--scheduled")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExecWord(c.word), c.line) << c.word;
    EXPECT_NE(ServiceUnit("/opt/my qelvo/qelvo", {"--check", "--stored-cookie"})
                  .find("\nExecStart=\"/opt/my qelvo/qelvo\" \"--check\" \"--stored-cookie\"\n"),
              std::string::npos);
}

// Words as systemd reads them back: what ExecWord writes comes back unchanged, and the forms a
// person or the package writes read as systemd reads them.
TEST(SystemdUnits, ExecWordsReadWhatSystemdReads) {
    for (const std::string word :
         {"/usr/lib/qelvo/qelvo", "/opt/my qelvo/qelvo", "/home/a/100%/$HOME/${X}/%h/q",
          R"(/x/"quoted" 'single'\b\)", "/x/line\nbreak\ttab", "/home/用户/下载/qelvo", "/x/;/y",
          "/x/$$/%%", ""})
        EXPECT_EQ(ExecWords(ExecWord(word)), std::vector<std::string>{word}) << ExecWord(word);
    struct Case {
        const char* value;
        const char* words;  // joined by |; nullptr: refused
    } cases[] = {
        {"/usr/bin/qelvo --check --stored-cookie --scheduled",
         "/usr/bin/qelvo|--check|--stored-cookie|--scheduled"},
        {"  /a\t\"b c\"  'd \"e' ", "/a|b c|d \"e"},
        {R"(/a\sb x"y"z \x41\\)", "/a b|xyz|A\\"},
        {"/a/%%h/$$H/%h/$H", "/a/%h/$H/%h/$H"},
        {"", ""},
        {"/a \"open", nullptr},
        {R"(/a\q)", nullptr},
        {"/a\\", nullptr},
        {R"(/a\x00)", nullptr},
        {R"(/a\x4)", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::vector<std::string>> words = ExecWords(c.value);
        if (!c.words) {
            EXPECT_EQ(words, std::nullopt) << c.value;
            continue;
        }
        std::string joined;
        for (const std::string& w : words.value_or(std::vector<std::string>{"(refused)"}))
            joined += (joined.empty() ? "" : "|") + w;
        EXPECT_EQ(joined, c.words) << c.value;
    }
}

TEST(SystemdUnits, TheServicesProgramIsItsFirstCommand) {
    struct Case {
        std::string unit;
        const char* program;
    } cases[] = {
        {ServiceUnit("/opt/a $b/100%/q", {"--check"}), "/opt/a $b/100%/q"},
        {"[Service]\nExecStart=/usr/bin/qelvo --check\n", "/usr/bin/qelvo"},
        {"[Service]\nExecStart=/a\nExecStart=/b\n", "/a"},  // a oneshot runs both, /a first
        {"[Service]\nExecStart=/a\nExecStart=\nExecStart=/b x\n", "/b"},  // reset, as a drop-in
        {"[Service]\nExecStart=\n", ""},
        {"[Service]\nExecStart=\"/open\n", ""},
        {"[Service]\n#ExecStart=/a\nExecStartPre=/p\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServiceProgram(c.unit), c.program) << c.unit;
    EXPECT_EQ(ServiceUnit("/q", {}).find("network"), std::string::npos)
        << "a user manager has no network-online.target";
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
