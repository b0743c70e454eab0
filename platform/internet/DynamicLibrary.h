#pragma once
// Loading a shared library at run time: one small file per platform
// (DynamicLibraryPosix.cpp, DynamicLibraryWin32.cpp), chosen by CMake.

namespace qelvo::platform::internet {

/// The library `name` (found the platform's usual way), loaded for the life of the process;
/// nullptr when it cannot be loaded.
[[nodiscard]] void* OpenLibrary(const char* name);

/// The address of `symbol` in a library from OpenLibrary; nullptr when it has none.
[[nodiscard]] void* FindSymbol(void* library, const char* symbol);

}  // namespace qelvo::platform::internet
