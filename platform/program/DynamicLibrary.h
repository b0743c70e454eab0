#pragma once
// Loading a shared library at run time: one small file per platform
// (DynamicLibraryPosix.cpp, DynamicLibraryWin32.cpp), chosen by CMake.

#include <string>

namespace qelvo::platform::program {

/// The library `name` (UTF-8; a bare name is found the platform's usual way, a full path is
/// taken as it is), loaded for the life of the process; nullptr when it cannot be loaded, and
/// then, when `reason` is given, the loader's reason in it (in English, naming the file it
/// missed: the library itself or one it needs).
[[nodiscard]] void* OpenLibrary(const char* name, std::string* reason = nullptr);

/// A library of the system's own (`name` a bare file name): on Windows from System32 only,
/// never a file of that name beside the program or in the working folder; elsewhere found the
/// loader's usual way. nullptr when it cannot be loaded.
[[nodiscard]] void* OpenSystemLibrary(const char* name);

/// The address of `symbol` in a library from OpenLibrary; nullptr when it has none.
[[nodiscard]] void* FindSymbol(void* library, const char* symbol);

/// Sets `entry` to the function `symbol` of a library from OpenLibrary, typed as the caller
/// declares it; false (and `entry` unchanged) when the library has no such symbol.
template <typename Function>
[[nodiscard]] bool FindFunction(void* library, const char* symbol, Function& entry) {
    void* found = FindSymbol(library, symbol);
    if (found == nullptr)
        return false;
    entry = reinterpret_cast<Function>(found);
    return true;
}

}  // namespace qelvo::platform::program
