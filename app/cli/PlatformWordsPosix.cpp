#include "app/cli/PlatformWords.h"
#include "app/run/Language.h"

namespace qelvo::app {

PlatformWords Words() {
    return {
        .cookieFileHelp = Tr(
            "                      UTF-8 text (\"-\": standard input, asked for at a terminal);\n"
            "                      the file must be yours and readable by you alone\n"
            "                      (chmod 600 PATH)\n"),
        .noCookieOption =
            Tr("There is no --cookie option: every user of the machine can read a program's\n"
               "command line (ps),\nso the cookie is read from a file or standard input.\n"),
        .cookieOptionRefusal =
            Tr("there is no --cookie option: every user of the machine can read a program's "
               "command line (ps); put the cookie in a file only you can read (chmod 600 FILE) "
               "and give --cookie-file FILE, or pipe it in with --cookie-file -"),
        .unusableCookieFile =
            Tr("  4    the cookie file cannot be used (missing, empty, not one line of text,\n"
               "       readable by others, ...)\n"),
        .stopStatuses =
            Tr("  9    the window cannot open here: there is no display, or its library\n"
               "       (qelvo-window.so) is missing or cannot be loaded\n"
               "  129  stopped by SIGHUP (the terminal went away)\n"
               "  130  stopped by SIGINT or SIGTERM (Ctrl+C)\n"),
    };
}

}  // namespace qelvo::app
