#pragma once
// Where the running program is, so that its companions (the engine child, the scheduled run)
// are found beside it and never looked up in the current folder or the search path.

#include <string>
#include <string_view>

namespace qelvo::platform::program {

/// The running executable's full path, UTF-8; empty when the system cannot tell (never a bare
/// name). No length limit.
[[nodiscard]] std::string RunningProgramPath();

/// The full path of `fileName` in the running executable's folder; empty when
/// RunningProgramPath() is.
[[nodiscard]] std::string BesideRunningProgram(std::string_view fileName);

/// True when `path` (UTF-8) is a file the current user may run: a registered schedule whose
/// program was moved or deleted since can no longer start.
[[nodiscard]] bool IsRunnableProgram(const std::string& path);

}  // namespace qelvo::platform::program
