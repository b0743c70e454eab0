/*
 * Opens a shared library with dlopen, resolving all its symbols at load (RTLD_NOW) and keeping
 * them local, and finds symbols with dlsym.
 */
#include "platform/internet/DynamicLibrary.h"

#include <dlfcn.h>

namespace qelvo::platform::internet {

void* OpenLibrary(const char* name) {
    return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(void* library, const char* symbol) {
    return dlsym(library, symbol);
}

}  // namespace qelvo::platform::internet
