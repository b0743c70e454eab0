#pragma once
// Per platform: starting a copy of this test program (ProgramPathTestPosix.cpp,
// ProgramPathTestWin32.cpp).

#include <cstddef>
#include <filesystem>
#include <string>

namespace qelvo::platform::program {

/// How long a program's path may be for RunProgram to start it.
extern const std::size_t kLongestStartablePath;

/// Runs `program` with `arguments` and waits for it; its exit status, or -1 when it could not
/// be started.
int RunProgram(const std::filesystem::path& program, const std::string& arguments);

}  // namespace qelvo::platform::program
