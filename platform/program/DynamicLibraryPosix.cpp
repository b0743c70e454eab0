#include "platform/program/DynamicLibrary.h"

#include <dlfcn.h>

namespace qelvo::platform::program {

void* OpenLibrary(const char* name, std::string* reason) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && reason != nullptr) {
        const char* error = dlerror();
        *reason = error != nullptr ? error : "the loader gave no reason";
    }
    return library;
}

void* OpenSystemLibrary(const char* name) {
    return OpenLibrary(name);
}

void* FindSymbol(void* library, const char* symbol) {
    return dlsym(library, symbol);
}

}  // namespace qelvo::platform::program
