// The kernel's link to the running executable, read with a buffer that grows until the whole
// target fits: PATH_MAX is no limit on a path.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/program/ProgramPath.h"
#include "platform/program/ProgramPathSystem.h"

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

bool IsRunnableProgram(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

const char kFolderSeparators[] = "/";

}  // namespace qelvo::platform::program
