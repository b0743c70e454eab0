#include "platform/program/DynamicLibrary.h"

#include <windows.h>

#include "platform/codepage/WideWin32.h"

namespace qelvo::platform::program {

namespace {

// The system's text for these would not say which file is missing or wrong; the caller's
// message names the library.
std::string Reason(const char* name, DWORD error) {
    const std::string code = " (Windows error " + std::to_string(error) + ")";
    if (error == ERROR_MOD_NOT_FOUND)
        return std::string(name) + ": it, or a library it needs, is missing" + code;
    if (error == ERROR_BAD_EXE_FORMAT)
        return std::string(name) + ": not a library for this system" + code;
    return std::string(name) + ": cannot be loaded" + code;
}

}  // namespace

void* OpenLibrary(const char* name, std::string* reason) {
    // No error dialog for a missing library or one of its dependencies: the caller copes. The
    // thread's mode only: the process's would change for every other thread meanwhile.
    DWORD previous = 0;
    const bool quiet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    // The wide call: a path under a user's folder may hold characters of no ANSI code page.
    HMODULE module =
        LoadLibraryExW(codepage::Wide(name).c_str(), nullptr,
                       LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    const DWORD error = GetLastError();
    if (quiet)
        SetThreadErrorMode(previous, nullptr);
    if (module == nullptr && reason != nullptr)
        *reason = Reason(name, error);
    return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* library, const char* symbol) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace qelvo::platform::program
