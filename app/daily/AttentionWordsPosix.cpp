#include "app/daily/Attention.h"
#include "platform/program/ProgramPath.h"

namespace qelvo::app {

std::string StoreCookieAdvice() {
    std::string program = platform::program::RunningProgramPath();
    if (program.empty())
        program = "qelvo";
    return "open Qelvo and tick 每日自动, or run " + program + " --daily HH:MM --cookie-file -";
}

}  // namespace qelvo::app
