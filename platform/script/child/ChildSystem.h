#pragma once
// What qelvo-script needs from its operating system, one file per platform
// (ChildSystemLinux.cpp, ChildSystemWin32.cpp): how it is started, how it is confined, and its
// stream to the parent.

#include <cstddef>
#include <string>

namespace qelvo::platform::script::child {

/// Reads the arguments the parent gave (the memory budget in bytes into `budget`, and what
/// the platform needs) and prepares the process before any heap exists. False on bad
/// arguments or when the parent is already gone.
bool Prepare(int argc, char** argv, std::size_t& budget);
/// The operating system's caps on the process, a backstop for the allocator's budget.
bool LimitResources();
/// Takes away what a script has no use for; called once the heap is made, before any script.
bool Confine();

/// One read of at most `n` bytes from the parent (again when a signal cut it short): how many
/// came, 0 when the stream ends or breaks.
std::size_t ReadSome(void* to, std::size_t n);
/// Whole answers for the parent: kept and sent together with the rest of the request's at
/// Flush (and, while the rest are still being worked out, every few milliseconds), or, where
/// the platform has no timer for that, sent at once. False once the stream has broken.
bool Send(const std::string& bytes);
/// Sends what Send kept; called once a request's answers are all made. False once the stream
/// has broken.
bool Flush();

}  // namespace qelvo::platform::script::child
