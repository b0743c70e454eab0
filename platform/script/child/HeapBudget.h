#pragma once
// The engine heap's allocator in qelvo-script: every block carries its size, so the total can be
// kept against the memory budget, and an allocation past it is refused (the script gets an
// error, the engine goes on).

#include <duktape.h>

#include <cstddef>

namespace qelvo::platform::script::child {

struct HeapBudget {
    std::size_t limit = 0;  ///< the budget in bytes
    std::size_t used = 0;
    bool refused = false;  ///< an allocation was refused since this was last cleared
};
/// The one heap's budget.
extern HeapBudget budget;

/// duk_create_heap's functions.
void* Allocate(void* udata, duk_size_t size);
void* Reallocate(void* udata, void* ptr, duk_size_t size);
void Free(void* udata, void* ptr);
/// An engine's fatal error: the process ends with status 70.
[[noreturn]] void Fatal(void* udata, const char* message);

}  // namespace qelvo::platform::script::child
