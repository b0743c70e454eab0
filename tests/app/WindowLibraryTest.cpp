// `qelvo` links no window code: the window is a library of its own (qelvo-window.so beside the
// program) that the program loads when the window opens. A command without a window maps no
// toolkit library; a window whose library is missing or cannot be loaded says why and what
// works without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/cli/Main.h"
#include "app/cli/Unattended.h"
#include "tests/app/ProgramProcess.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr int kToolkitMapped = 86;  // window-library/ToolkitAudit.c

TEST(WindowLibrary, CommandsWithoutAWindowMapNoToolkit) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-true"));
    TempDir dir;
    const std::string cookie = dir.File("cookie");
    WriteWholeFile(cookie, "session=t\n", 0600);
    const std::string audit = std::string("LD_AUDIT=") + QELVO_TOOLKIT_AUDIT;
    struct Case {
        Lines args;
        std::string display;  // an environment entry that lets the window open
        int status;
        std::string out;  // a part of standard output
    } cases[] = {
        {{"--version"}, "", kExitDone, std::string("qelvo ") + kVersion},
        {{"--help"}, "", kExitDone, "Exit status:"},
        {{"--check", "--cookie-file", cookie, "--service", sim.BaseUrl()},
         "",
         kExitDone,
         "检测完成"},
        {{"--status"}, "", kExitDone, "Daily run:"},
        // The window maps the toolkit, so the auditor is seen to act.
        {{"--service", sim.BaseUrl()}, "QT_QPA_PLATFORM=offscreen", kToolkitMapped, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Lines env = {audit};
        if (!c.display.empty())
            env.push_back(c.display);
        ProgramProcess process(QELVO_BINARY, c.args, ProgramProcess::Input::kNull, "",
                               ProgramProcess::Output::kFile, env);
        ASSERT_TRUE(process.Wait(30s)) << "still running";
        EXPECT_EQ(process.Status(), c.status) << process.Err();
        EXPECT_NE(process.Out().find(c.out), std::string::npos) << process.Out();
    }
}

// The libraries the loader maps before the program starts, as readelf lists them.
Lines Needed(const std::string& file) {
    Lines needed;
    FILE* listing = ::popen(("readelf -d '" + file + "'").c_str(), "r");
    if (listing == nullptr)
        return needed;
    char line[512];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        const std::string text = line;
        const std::size_t open = text.find("(NEEDED)");
        const std::size_t name = text.find('[', open);
        if (open != std::string::npos && name != std::string::npos)
            needed.push_back(text.substr(name + 1, text.find(']', name) - name - 1));
    }
    ::pclose(listing);
    return needed;
}

TEST(WindowLibrary, OnlyTheWindowsLibraryNeedsTheToolkit) {
    const std::string window = (fs::path(QELVO_BINARY).parent_path() / "qelvo-window.so").string();
    const struct {
        std::string file;
        bool toolkit;
    } cases[] = {{QELVO_BINARY, false}, {window, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Lines needed = Needed(c.file);
        ASSERT_FALSE(needed.empty());
        const bool toolkit = std::any_of(needed.begin(), needed.end(), [](const std::string& n) {
            return n.starts_with("libQt");
        });
        EXPECT_EQ(toolkit, c.toolkit) << ::testing::PrintToString(needed);
    }
}

// A copy of the program in a folder of its own, with no window library, something else in its
// place, or one that cannot be loaded: status 9 and one line that gives the loader's reason
// and the way without a window; no crash, nothing on standard output.
TEST(WindowLibrary, WithoutItsLibraryTheWindowSaysWhyAndWhatWorks) {
    const struct {
        const char* name;
        std::string library;  // copied in as qelvo-window.so; empty: none
        std::string reason;   // a part of the line
    } cases[] = {
        {"missing", "", "/qelvo-window.so: cannot open shared object file"},
        {"no library", QELVO_NOT_A_LIBRARY, "/qelvo-window.so: invalid ELF header"},
        // As the window's library where its toolkit is not installed.
        {"its toolkit missing", QELVO_STAND_IN_WINDOW,
         "libqelvo-stand-in-toolkit.so: cannot open shared object file"},
        {"another library", QELVO_STAND_IN_TOOLKIT, "/qelvo-window.so has no qelvo_window_main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::copy_file(QELVO_BINARY, dir.File("qelvo"));
        if (!c.library.empty())
            fs::copy_file(c.library, dir.File("qelvo-window.so"));
        ProgramProcess process(dir.File("qelvo"), {}, ProgramProcess::Input::kNull, "",
                               ProgramProcess::Output::kFile, {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(process.Wait(30s)) << "still running";
        EXPECT_EQ(process.Status(), kExitNoWindow);
        const std::string err = process.Err();
        EXPECT_TRUE(err.starts_with("qelvo: the window is not installed or cannot be loaded: "))
            << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_TRUE(err.ends_with("; a check runs without it: qelvo --check --cookie-file PATH\n"))
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(process.Out(), "");
    }
}

}  // namespace
}  // namespace qelvo::app::testing
