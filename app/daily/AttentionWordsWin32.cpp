#include "app/daily/Attention.h"
#include "app/run/Language.h"
#include "platform/program/ProgramPath.h"

namespace qelvo::app {

// A per-user install puts nothing on PATH, and qelvo.exe does not wait in a console: the
// console twin beside it is named by its full path.
std::string StoreCookieAdvice() {
    std::string program = platform::program::BesideRunningProgram("qelvo.com");
    program = program.empty() ? std::string("qelvo") : "\"" + program + "\"";
    return Tr(
        "open Qelvo from the Start menu and tick 每日自动, or run {1} --daily HH:MM "
        "--cookie-file - in a command prompt",
        program);
}

}  // namespace qelvo::app
