#pragma once
// What each platform's file (ChildProcessLinux.cpp, ChildProcessWin32.cpp) gives the shared
// part of the engine processes (ChildProcess.cpp); internal to platform/script.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/script/ChildProcess.h"

namespace qelvo::platform::script {

/// A new child for `key`, connected, before its first exchange; null on failure.
std::unique_ptr<ChildProcess> Spawn(const ChildKey& key);
/// All of `bytes` to the child before the deadline.
ChildProcess::Io SendAll(ChildProcess::Native& child, const std::string& bytes,
                         std::chrono::steady_clock::time_point deadline);
/// Some bytes (at most `size`, at least one) from the child into `to` before the deadline.
ChildProcess::Io ReceiveSome(ChildProcess::Native& child, char* to, std::size_t size,
                             std::size_t& got, std::chrono::steady_clock::time_point deadline);
/// Ends the child without waiting and without taking the keeper's lock; gives the process
/// left to reap with Collect (0: none).
long Kill(ChildProcess::Native& child);
/// Waits for a killed child's end and gives its status (what Ended reads), reaping it.
int AwaitEnd(ChildProcess::Native& child);
/// Reaps a process Kill left (on the keeper's thread).
void Collect(long pid);
/// Runs once, as the keeper's thread starts.
void KeeperMade();

/// Whether `program` is there to be started.
[[nodiscard]] bool Runnable(const std::string& program);
/// The child's file name, looked for beside the running executable.
extern const char kChildProgramFile[];

}  // namespace qelvo::platform::script
