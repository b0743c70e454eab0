#include "app/cli/PlatformWords.h"

namespace qelvo::app {

const PlatformWords& Words() {
    static constexpr PlatformWords kWords{
        .cookieFileHelp =
            "                      UTF-8 text (\"-\": standard input, asked for at a terminal);\n"
            "                      the file must be yours and readable by you alone\n"
            "                      (chmod 600 PATH)\n",
        .commandLineReaders = "every user of the machine can read a program's\ncommand line (ps)",
        .privateFileAdvice = "a file only you can read (chmod 600 FILE)",
        .unusableCookieFile =
            "(missing, empty, not one line of text,\n       readable by others, ...)",
        .stopStatuses =
            "  9    the window cannot open here: there is no display, or its library\n"
            "       (qelvo-window.so) is missing or cannot be loaded\n"
            "  129  stopped by SIGHUP (the terminal went away)\n"
            "  130  stopped by SIGINT or SIGTERM (Ctrl+C)\n",
    };
    return kWords;
}

}  // namespace qelvo::app
