/*
 * Starts the program with posix_spawn, its path as argv[0] and an empty environment, then waits:
 * its exit code, or -1 when spawning fails or it ends other than by exiting.
 */
#include <spawn.h>
#include <sys/wait.h>

#include "tests/platform/program/ProgramPathSupport.h"

namespace qelvo::platform::program {

const std::size_t kLongestStartablePath = 400;

int RunProgram(const std::filesystem::path& program, const std::string& arguments) {
    std::string file = program.string();
    std::string argument = arguments;
    char* argv[] = {file.data(), argument.data(), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv, envp) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace qelvo::platform::program
