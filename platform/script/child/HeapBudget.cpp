/*
 * Counts every heap block against one shared budget: each block carries its size in a 16-byte
 * header, so Free and Reallocate can subtract it. A request past the limit sets `refused` and
 * returns null.
 */
#include "platform/script/child/HeapBudget.h"

#include <cstdlib>

namespace qelvo::platform::script::child {

HeapBudget budget;

namespace {

constexpr std::size_t kHeader = 16;  // keeps the blocks 16-byte aligned

}  // namespace

void* Allocate(void*, duk_size_t size) {
    if (size == 0)
        return nullptr;
    // Subtracting from the limit avoids the overflow that used + size could cause. For example,
    // with limit 1000 and used 900, a 101-byte request is refused.
    if (size > budget.limit - budget.used) {
        budget.refused = true;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<std::size_t*>(block) = size;
    budget.used += size;
    return block + kHeader;
}

void Free(void*, void* ptr) {
    if (!ptr)
        return;
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    budget.used -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

void* Reallocate(void* udata, void* ptr, duk_size_t size) {
    if (!ptr)
        return Allocate(udata, size);
    if (size == 0) {
        Free(udata, ptr);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(ptr) - kHeader;
    std::size_t old = *reinterpret_cast<std::size_t*>(block);
    // Only growth is checked against the budget; shrinking always proceeds.
    if (size > old && size - old > budget.limit - budget.used) {
        budget.refused = true;
        return nullptr;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    *reinterpret_cast<std::size_t*>(grown) = size;
    budget.used = budget.used - old + size;
    return grown + kHeader;
}

// _Exit ends the process at once, without destructors or atexit handlers.
[[noreturn]] void Fatal(void*, const char*) {
    std::_Exit(70);
}

}  // namespace qelvo::platform::script::child
