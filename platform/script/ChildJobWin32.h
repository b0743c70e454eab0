#pragma once
// The job object an engine process runs in on Windows (internal to platform/script, and read
// back by its tests).

#include <windows.h>

#include <cstddef>

namespace qelvo::platform::script {

/// Room the child needs besides the heap's budget: its code, the C library, its stack.
inline constexpr std::size_t kMemorySlack = std::size_t{256} << 20;

/// A new job for one child with a memory budget of `memory`: the process memory capped at
/// `memory + kMemorySlack`, one active process, no access to the desktop's shared state, and
/// every process in it killed when the last handle to it closes. Null on failure.
HANDLE NewChildJob(std::size_t memory);

}  // namespace qelvo::platform::script
