#include "app/cli/PlatformWords.h"
#include "app/run/Language.h"

namespace qelvo::app {

// Windows files have no owner-only mode the program could check: the profile folder's access
// list is what keeps a cookie file private.
PlatformWords Words() {
    return {
        .cookieFileHelp =
            Tr("                      UTF-8 text (\"-\": standard input, asked for in a console);\n"
               "                      keep the file in your own profile folder (%USERPROFILE%),\n"
               "                      which only you and the administrators can read\n"),
        .noCookieOption =
            Tr("There is no --cookie option: every program of the machine can read a program's "
               "command\nline (Task Manager shows it),\nso the cookie is read from a file or "
               "standard input.\n"),
        .cookieOptionRefusal =
            Tr("there is no --cookie option: every program of the machine can read a program's "
               "command line (Task Manager shows it); put the cookie in a file in your own "
               "profile folder (%USERPROFILE%\\qelvo-cookie.txt) and give --cookie-file FILE, or "
               "pipe it in with --cookie-file -"),
        .unusableCookieFile = Tr("  4    the cookie file cannot be used (missing, empty, not one "
                                 "line of UTF-8\n       text, ...)\n"),
        .stopStatuses =
            Tr("  9    the window cannot open here: its library (qelvo-window.dll) is missing or\n"
               "       cannot be loaded\n"
               "  130  stopped by Ctrl+C, Ctrl+Break, closing the console, logging off or\n"
               "       shutting down\n"),
    };
}

}  // namespace qelvo::app
