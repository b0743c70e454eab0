/*
 * Checks the systemd side of the daily schedule in two parts. The pure helpers come first: quoting
 * Exec words and reading them back as systemd would, finding a service's program, and writing and
 * reading the timer's time drop-in. Then registration runs end to end in a throwaway home, where
 * SetUp points HOME, XDG_CONFIG_HOME, PATH and FAKE_LOG at the fixture's directory and a fake
 * systemctl, and TearDown puts them back. The last test runs the built binary's `--daily` and
 * compares the unit files it writes, setting by setting, with the ones under packaging/linux.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SystemdUnits.h"

namespace qelvo::platform::scheduler {
namespace {

// Each case gives a word, whether it stands as the program (the first word) or as an argument, and
// the exact quoted text expected. % is doubled in both, but $ is doubled only in an argument.
// Quotes and backslashes are escaped, and control characters become \xNN, so "\n" is written as
// \x0a.
TEST(SystemdUnits, ExecWordsKeepPathsAsTheyAre) {
    struct Case {
        const char* word;
        bool program;
        const char* line;
    } cases[] = {
        {"/usr/lib/qelvo/qelvo", true, R"("/usr/lib/qelvo/qelvo")"},
        {"/opt/my qelvo/qelvo", true, R"("/opt/my qelvo/qelvo")"},
        // No specifier, no variable; the program's path has no variables, so $ stays single.
        {"/home/a/100%/$HOME/q", false, R"("/home/a/100%%/$$HOME/q")"},
        {"/home/a/100%/$HOME/q", true, R"("/home/a/100%%/$HOME/q")"},
        {R"(/x/"quoted"\b)", false, R"("/x/\"quoted\"\\b")"},
        {"/x/line\nbreak\t", false, R"("/x/line\x0abreak\x09")"},  // a raw line break ends the line
        {"--scheduled", false, R"("--scheduled")"},
    };
    // The word is streamed on failure, so the failing case shows in the output.
    for (const Case& c : cases)
        EXPECT_EQ(ExecWord(c.word, c.program), c.line) << c.word;
    // In the same line the program keeps its single $ while the argument's "$x" becomes "$$x", and
    // every word is quoted and separated by one space.
    EXPECT_NE(ServiceUnit("/opt/my $qelvo/qelvo", {"--check", "--service", "http://a/$x"})
                  .find("\nExecStart=\"/opt/my $qelvo/qelvo\" \"--check\" \"--service\" "
                        "\"http://a/$$x\"\n"),
              std::string::npos);
}

// Words as systemd reads them back: what ExecWord writes comes back unchanged, and the forms a
// person or the package writes read as systemd reads them.
TEST(SystemdUnits, ExecWordsReadWhatSystemdReads) {
    // Each word is written once as the program and once as an argument, and ExecWords must split
    // the joined line back into the same two words. The list includes %h, ${X}, $$, %%, a
    // semicolon, non-ASCII text and the empty word, which must come back as an empty word rather
    // than vanish.
    for (const std::string word :
         {"/usr/lib/qelvo/qelvo", "/opt/my qelvo/qelvo", "/home/a/100%/$HOME/${X}/%h/q",
          R"(/x/"quoted" 'single'\b\)", "/x/line\nbreak\ttab", "/home/用户/下载/qelvo", "/x/;/y",
          "/x/$$/%%", ""})
        EXPECT_EQ(ExecWords(ExecWord(word, true) + " " + ExecWord(word)),
                  (std::vector<std::string>{word, word}))
            << ExecWord(word, true) << " " << ExecWord(word);
    // The third case turns \s into a space, drops quotes inside a word ("x"y"z" reads as xyz) and
    // reads \x41 as A. The fourth shows %% collapsing in both words while $$ collapses only in the
    // argument, and a lone %h or $H is kept as written. The refused values are an unclosed quote,
    // the unknown escape \q, a trailing backslash, \x00 and a \x with one hex digit.
    struct Case {
        const char* value;
        const char* words;  // joined by |; nullptr: refused
    } cases[] = {
        {"/usr/bin/qelvo --check --stored-cookie --scheduled",
         "/usr/bin/qelvo|--check|--stored-cookie|--scheduled"},
        {"  /a\t\"b c\"  'd \"e' ", "/a|b c|d \"e"},
        {R"(/a\sb x"y"z \x41\\)", "/a b|xyz|A\\"},
        {"/p/%%h/$$H /a/%%h/$$H/%h/$H", "/p/%h/$$H|/a/%h/$H/%h/$H"},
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
        // A refusal where words were expected still fails the comparison, as the readable
        // "(refused)", instead of throwing from value().
        for (const std::string& w : words.value_or(std::vector<std::string>{"(refused)"}))
            joined += (joined.empty() ? "" : "|") + w;
        EXPECT_EQ(joined, c.words) << c.value;
    }
}

// ServiceProgram gives the first word of the command that would run first. Between several
// ExecStart lines the first one counts, an empty ExecStart= clears the ones before it, and a
// cleared list, an unparseable value, a commented line or only ExecStartPre all give "". The first
// two cases come from ServiceUnit, so any quoting it writes must read back to the original path.
TEST(SystemdUnits, TheServicesProgramIsItsFirstCommand) {
    struct Case {
        std::string unit;
        const char* program;
    } cases[] = {
        {ServiceUnit("/opt/a $b/100%/q", {"--check"}), "/opt/a $b/100%/q"},
        {ServiceUnit("/opt/it's \"q\" \\/q\n", {"--check"}), "/opt/it's \"q\" \\/q\n"},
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
    // systemd refuses these characters in an executable's path: sh is given it instead.
    EXPECT_NE(ServiceUnit("/it's/q", {"--check"})
                  .find("\nExecStart=\"/bin/sh\" \"-c\" \"exec \\\"$$0\\\" \\\"$$@\\\"\" "
                        "\"/it's/q\" \"--check\"\n"),
              std::string::npos);
    // The search covers the whole unit text, so any mention of "network", in a setting or a
    // comment, fails the test.
    EXPECT_EQ(ServiceUnit("/q", {}).find("network"), std::string::npos)
        << "a user manager has no network-online.target";
}

// The three times cover both ends of the day and a single-digit hour and minute.
TEST(SystemdUnits, TheDropInsTimeReadsBackAndNothingElseDoes) {
    for (const auto& [hour, minute] : {std::pair{0, 0}, {9, 5}, {23, 59}}) {
        const std::string text = TimeDropIn(hour, minute);
        EXPECT_EQ(DropInTime(text), (std::pair{hour, minute})) << text;
        // The empty OnCalendar= line must come directly before the new time, so the packaged
        // timer's own time is cleared first.
        EXPECT_NE(text.find("\nOnCalendar=\nOnCalendar=*-*-* "), std::string::npos)
            << "the package's daily time is reset, not added to";
        EXPECT_NE(text.find("\nRandomizedDelaySec=30min\n"), std::string::npos);
    }
    // DropInTime gives nullopt for every text here. That includes a well-formed 09:30 in a file
    // without the leading comment line, an hour written with one digit and the hour 24.
    for (const char* foreign : {"", "[Timer]\nOnCalendar=*-*-* 09:30:00\n",
                                "# Written by qelvo --daily\nOnCalendar=*-*-* 9:30:00\n",
                                "# Written by qelvo --daily\nOnCalendar=*-*-* 24:00:00\n"})
        EXPECT_EQ(DropInTime(foreign), std::nullopt) << foreign;
    // Both units open with kWrittenMark, which lets later reads tell the program's own files from
    // others.
    EXPECT_TRUE(TimerUnit().starts_with(kWrittenMark));
    EXPECT_TRUE(ServiceUnit("/q", {}).starts_with(kWrittenMark));
}

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, and a file that cannot be opened reads as empty
// text.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private home whose `systemctl` is the shared fake (tests/support/fake-systemctl).
class SystemdRegistration : public ::testing::Test {
  protected:
    // A directory made by mkdtemp; TearDown removes everything under it.
    std::string root;
    // `units` is where the user's units land under the fake home, and `log` is handed to the fake
    // as FAKE_LOG.
    std::string home, units, log;
    // The value each overridden variable had before SetUp, or nullopt if it was unset, so TearDown
    // can unset it again instead of setting it to empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;

    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array rather
        // than a string literal.
        char name[] = "/tmp/qelvo-scheduler-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
        home = root + "/home";
        units = home + "/.config/systemd/user";
        log = root + "/log";
        fs::create_directories(root + "/bin");
        fs::create_directories(home + "/.config");
        // The symlink's directory comes first in the PATH set below, so the code under test runs
        // the fake systemctl and not the system's.
        fs::create_symlink(QELVO_FAKE_SYSTEMCTL, root + "/bin/systemctl");
        for (const auto& [variable, value] : {std::pair<std::string, std::string>{"HOME", home},
                                              {"XDG_CONFIG_HOME", home + "/.config"},
                                              {"PATH", root + "/bin:/usr/bin:/bin"},
                                              {"FAKE_LOG", log}}) {
            // The old value is copied into a std::string before setenv, which may replace the
            // storage getenv pointed to.
            const char* old = std::getenv(variable.c_str());
            saved.emplace_back(variable, old ? std::optional<std::string>(old) : std::nullopt);
            ::setenv(variable.c_str(), value.c_str(), 1);
        }
    }
    void TearDown() override {
        ::unsetenv("FAKE_NOMANAGER");
        for (const auto& [variable, value] : saved) {
            if (value)
                ::setenv(variable.c_str(), value->c_str(), 1);
            else
                ::unsetenv(variable.c_str());
        }
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// The program comes back as registered, whatever its path holds; --daily off learns whether
// there was a daily run to remove, with or without a manager to ask.
TEST_F(SystemdRegistration, TheProgramReadsBackAndRemovalSaysWhatWasThere) {
    // The path holds a space, $HOME, %, double quotes and a backslash, all of which must survive
    // writing and reading back.
    const std::string program = root + "/a $HOME 100% \"q\" \\/qelvo";
    EXPECT_FALSE(QueryDaily().registered);
    EXPECT_FALSE(RemoveDaily().wasRegistered) << "nothing was set up";

    // ASSERT, because every later check reads what this registration wrote.
    ASSERT_TRUE(RegisterDaily(7, 5, program, {"--check"}).ok);
    Registration r = QueryDaily();
    EXPECT_TRUE(r.registered);
    EXPECT_EQ((std::pair{r.hour, r.minute}), (std::pair{7, 5}));
    EXPECT_EQ(r.program, program);
    Change removed = RemoveDaily();
    EXPECT_TRUE(removed.ok) << removed.problem;
    EXPECT_TRUE(removed.wasRegistered);
    // Removal must delete the service file itself, not only stop the timer.
    EXPECT_FALSE(fs::exists(units + "/qelvo-check.service"));
    EXPECT_FALSE(RemoveDaily().wasRegistered) << "removed twice";

    // Without a manager: the files alone tell that one was there.
    ASSERT_TRUE(RegisterDaily(23, 59, program, {"--check"}).ok);
    ::setenv("FAKE_NOMANAGER", "1", 1);
    // This time QueryDaily and RemoveDaily run with FAKE_NOMANAGER set, and the registration must
    // still be found through the files alone.
    r = QueryDaily();
    EXPECT_TRUE(r.registered);
    EXPECT_EQ(r.program, program);
    removed = RemoveDaily();
    EXPECT_TRUE(removed.ok) << removed.problem;
    EXPECT_TRUE(removed.wasRegistered);
    EXPECT_FALSE(RemoveDaily().wasRegistered);
}

// The units the package installs are the ones a build's `qelvo --daily` writes: the same
// settings and the same scheduled command line, only the program's place differs.
TEST_F(SystemdRegistration, PackagedUnitsAreTheOnesABuildWrites) {
    const std::string cookie = root + "/cookie";
    std::ofstream(cookie) << "session=a\n";
    // The cookie reaches `--cookie-file -` on stdin, and HOME and the XDG directories point into
    // the fixture, so the binary writes its units into `units`. Its output is kept in root/out and
    // printed if the command fails.
    const std::string command = "env HOME='" + home + "' XDG_CONFIG_HOME='" + home +
                                "/.config' XDG_STATE_HOME='" + home + "/.local/state' '" +
                                QELVO_BINARY + "' --daily 07:30 --cookie-file - <'" + cookie +
                                "' >'" + root + "/out' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadWhole(root + "/out");

    // The settings in order, comments left out; the program of ExecStart is PROGRAM.
    const auto settings = [](const std::string& text, std::string& program) {
        std::vector<std::string> lines;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // Blank lines and comments are skipped, so the written mark and other comments do not
            // count as differences.
            if (line.empty() || line.starts_with('#'))
                continue;
            // The program word is swapped for PROGRAM and the other words are joined from their
            // parsed form, so units that quote the same words differently still compare equal.
            if (line.starts_with("ExecStart=")) {
                std::vector<std::string> words =
                    ExecWords(line.substr(10)).value_or(std::vector<std::string>{"(refused)"});
                program = words.front();
                line = "ExecStart=PROGRAM";
                for (std::size_t i = 1; i < words.size(); ++i)
                    line += " " + words[i];
            }
            lines.push_back(line);
        }
        return lines;
    };
    const std::string packaged = std::string(QELVO_SOURCE_DIR) + "/packaging/linux/";
    for (const char* unit : {"qelvo-check.service", "qelvo-check.timer"}) {
        std::string built, installed;
        EXPECT_EQ(settings(ReadWhole(units + "/" + unit), built),
                  settings(ReadWhole(packaged + unit), installed))
            << unit;
        if (std::string(unit).ends_with(".service")) {
            // The built unit names the binary's canonical path, with symlinks resolved, while the
            // packaged unit names /usr/bin/qelvo.
            EXPECT_EQ(built, fs::canonical(QELVO_BINARY).string());
            EXPECT_EQ(installed, "/usr/bin/qelvo");
        }
    }
}

}  // namespace
}  // namespace qelvo::platform::scheduler
