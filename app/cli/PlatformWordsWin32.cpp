#include "app/cli/PlatformWords.h"

namespace qelvo::app {

// Windows files have no owner-only mode the program could check: the profile folder's access
// list is what keeps a cookie file private.
const PlatformWords& Words() {
    static constexpr PlatformWords kWords{
        .cookieFileHelp =
            "                      UTF-8 text (\"-\": standard input, asked for in a console);\n"
            "                      keep the file in your own profile folder (%USERPROFILE%),\n"
            "                      which only you and the administrators can read\n",
        .commandLineReaders =
            "every program of the machine can read a program's command\nline (Task Manager shows "
            "it)",
        .privateFileAdvice = "a file in your own profile folder (%USERPROFILE%\\qelvo-cookie.txt)",
        .unusableCookieFile = "(missing, empty, not one line of UTF-8\n       text, ...)",
        .stopStatuses =
            "  9    the window cannot open here: its library (qelvo-window.dll) is missing or\n"
            "       cannot be loaded\n"
            "  130  stopped by Ctrl+C, Ctrl+Break, closing the console, logging off or\n"
            "       shutting down\n",
    };
    return kWords;
}

}  // namespace qelvo::app
