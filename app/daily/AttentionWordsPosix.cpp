#include "app/daily/Attention.h"
#include "app/run/Language.h"
#include "platform/program/ProgramPath.h"

namespace qelvo::app {

std::string StoreCookieAdvice() {
    std::string program = platform::program::RunningProgramPath();
    if (program.empty())
        program = "qelvo";
    return Tr("open Qelvo and tick 每日自动, or run {1} --daily HH:MM --cookie-file -", program);
}

}  // namespace qelvo::app
