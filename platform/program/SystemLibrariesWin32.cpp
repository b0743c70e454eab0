// Linked into every Windows program and library of ours (platform/program/CMakeLists.txt).
//
// The loader looks beside the program before System32 for any DLL that is not a KnownDLL, so a
// folder the programs were unpacked into (Downloads) could hand them a planted one. The system
// DLLs that are no KnownDLLs are therefore delay-loaded, and loaded here from System32 only;
// and no later load looks in the working folder or along PATH.
#include <windows.h>
// After windows.h:
#include <delayimp.h>

namespace {

FARPROC WINAPI LoadFromSystem32(unsigned notice, PDelayLoadInfo info) {
    if (notice != dliNotePreLoadLibrary)
        return nullptr;
    // nullptr lets the helper try its own way; every DLL delay-loaded is one of System32's.
    return reinterpret_cast<FARPROC>(
        ::LoadLibraryExA(info->szDll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

// Before main (or the library's first call): the programs' and the window's run-time loads
// then search the program's folder and System32 only.
[[maybe_unused]] const bool searchLimited =
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;

}  // namespace

extern "C" PfnDliHook __pfnDliNotifyHook2 = LoadFromSystem32;
