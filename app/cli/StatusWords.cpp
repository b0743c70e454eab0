#include "app/cli/StatusWords.h"

#include <ctime>

#include "text/DisplayWidth.h"

namespace qelvo::app {

std::string LocalTime(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    const std::tm* local = std::localtime(&seconds);
    char text[32];
    if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) == 0)
        return "?";
    return text;
}

std::string StatusLabel(const std::string& label) {
    return PaddedTo(label, 12) + (DisplayWidth(label) < 12 ? "" : " ");
}

}  // namespace qelvo::app
