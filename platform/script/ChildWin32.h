#pragma once
// The job object and the pipe of an engine process on Windows (internal to platform/script,
// and read back by its tests); what they enforce and why is ChildProcessWin32.cpp's.

#include <windows.h>

#include <cstddef>
#include <string>

namespace qelvo::platform::script {

/// A new job for one child with a memory budget of `memory`, with the desktop's shared state
/// denied (`uiLimits`) or not; null on failure.
HANDLE NewChildJob(std::size_t memory, bool uiLimits = true);
/// A new server end of the pipe `name` for one child, which only this process's user may
/// open; INVALID_HANDLE_VALUE on failure.
HANDLE NewChildPipe(const std::wstring& name);

}  // namespace qelvo::platform::script
