#include "platform/program/ProgramPath.h"

#include "platform/program/ProgramPathSystem.h"

namespace qelvo::platform::program {

std::string BesideRunningProgram(std::string_view fileName) {
    std::string path = RunningProgramPath();
    if (path.empty())
        return path;
    path.resize(path.find_last_of(kFolderSeparators) + 1);
    path += fileName;
    return path;
}

}  // namespace qelvo::platform::program
