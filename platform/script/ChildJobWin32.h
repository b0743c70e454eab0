#pragma once
// The job object an engine process runs in on Windows (internal to platform/script, and read
// back by its tests); what it enforces and why is ChildProcessWin32.cpp's.

#include <windows.h>

#include <cstddef>

namespace qelvo::platform::script {

/// A new job for one child with a memory budget of `memory`; null on failure.
HANDLE NewChildJob(std::size_t memory);

}  // namespace qelvo::platform::script
