// On Windows the command line's texts give Windows advice: its files have no mode bits to
// chmod, no ps lists its processes and no signal stops a run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/Unattended.h"

namespace qelvo::app {
namespace {

TEST(CommandLineWin32, HelpAndRefusalGiveWindowsAdvice) {
    const std::string help = UsageText();
    const char* const argv[] = {"qelvo", "--check", "--cookie", "session=a"};
    const std::string refusal = ParseCommandLine(4, argv).error;
    for (const std::string& text : {help, refusal}) {
        SCOPED_TRACE(text);
        for (const char* unix : {"chmod", "(ps)", "SIGINT", "SIGTERM", "SIGHUP", "terminal"})
            EXPECT_EQ(text.find(unix), std::string::npos) << unix;
        EXPECT_NE(text.find("%USERPROFILE%"), std::string::npos);
    }
    EXPECT_NE(help.find("Ctrl+Break"), std::string::npos);
    for (const int status :
         {kExitDone, kExitRefused, kExitUsage, kExitRequestFailed, kExitCookie, kExitEngine,
          kExitOutput, kExitNoWindow, kExitStopped, kExitBrokenPipe})
        EXPECT_NE(help.find("\n  " + std::to_string(status) + " "), std::string::npos) << status;
    EXPECT_EQ(help.find("\n  " + std::to_string(kExitHangUp) + " "), std::string::npos)
        << "never on Windows";
    EXPECT_NE(help.find("qelvo-window.dll"), std::string::npos);
}

}  // namespace
}  // namespace qelvo::app
