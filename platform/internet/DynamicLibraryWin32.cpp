#include "platform/internet/DynamicLibrary.h"

#include <windows.h>

namespace qelvo::platform::internet {

void* OpenLibrary(const char* name) {
    // No error dialog for a missing library or one of its dependencies: the caller copes. The
    // thread's mode only: the process's would change for every other thread meanwhile.
    DWORD previous = 0;
    const bool quiet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module = LoadLibraryExA(
        name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (quiet)
        SetThreadErrorMode(previous, nullptr);
    return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* library, const char* symbol) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace qelvo::platform::internet
