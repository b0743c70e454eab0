// The kernel's link to the running executable, read with a buffer that grows until the whole
// target fits: PATH_MAX is no limit on a path.

#include <unistd.h>

#include <string>

#include "platform/program/ProgramPath.h"

namespace qelvo::platform::program {

std::string RunningProgramPath() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n <= 0)
            return std::string();
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            // A relative target never comes from the kernel; refuse one rather than resolve it
            // against the current folder.
            return path.front() == '/' ? path : std::string();
        }
        path.resize(path.size() * 2);
    }
}

std::string BesideRunningProgram(std::string_view fileName) {
    std::string path = RunningProgramPath();
    if (path.empty())
        return path;
    path.resize(path.rfind('/') + 1);
    path += fileName;
    return path;
}

}  // namespace qelvo::platform::program
