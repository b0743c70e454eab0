#include "platform/program/DynamicLibrary.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage/WideWin32.h"
#include "platform/program/ProgramPath.h"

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

// The names of the DLLs the image `file` imports (read from a mapping that runs nothing); none
// when it is no image of this system's kind.
std::vector<std::string> ImportedNames(const std::wstring& file) {
    const HMODULE mapped = LoadLibraryExW(
        file.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    if (mapped == nullptr)
        return {};
    // The handle of a resource mapping carries flags in its low bits.
    const auto* base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(mapped) &
                                                     ~static_cast<ULONG_PTR>(3));
    std::vector<std::string> names;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    if (dos->e_magic == IMAGE_DOS_SIGNATURE && nt->Signature == IMAGE_NT_SIGNATURE &&
        nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC &&
        nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_IMPORT) {
        const DWORD size = nt->OptionalHeader.SizeOfImage;
        const IMAGE_DATA_DIRECTORY& directory =
            nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (DWORD at = directory.VirtualAddress;
             at != 0 && at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= size;
             at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + at);
            if (entry->Name == 0 || entry->Name >= size)
                break;
            const char* name = reinterpret_cast<const char*>(base + entry->Name);
            names.emplace_back(name, strnlen(name, std::min<DWORD>(size - entry->Name, MAX_PATH)));
        }
    }
    FreeLibrary(mapped);
    return names;
}

// A library of ours is loaded with the program's folder searched first for its own imports:
// each one of System32's that has a namesake there is loaded from System32 beforehand, and the
// loader then takes the loaded one (a zip unpacked into Downloads beside a planted DLL).
void LoadShadowedSystemImports(const char* name) {
    const std::string given(name);
    // A bare name is the one beside the program: the first place OpenLibrary looks.
    const std::string file =
        given.find_first_of("\\/:") == std::string::npos ? BesideRunningProgram(given) : given;
    const std::size_t slash = file.find_last_of("\\/");
    if (slash == std::string::npos)
        return;
    for (const std::string& import : ImportedNames(codepage::Wide(file))) {
        const std::string namesake = file.substr(0, slash + 1) + import;
        if (GetFileAttributesW(codepage::Wide(namesake).c_str()) != INVALID_FILE_ATTRIBUTES)
            (void)OpenSystemLibrary(import.c_str());
    }
}

}  // namespace

void* OpenLibrary(const char* name, std::string* reason) {
    // No error dialog for a missing library or one of its dependencies: the caller copes. The
    // thread's mode only: the process's would change for every other thread meanwhile.
    DWORD previous = 0;
    const bool quiet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    LoadShadowedSystemImports(name);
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

void* OpenSystemLibrary(const char* name) {
    DWORD previous = 0;
    const bool quiet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    HMODULE module =
        LoadLibraryExW(codepage::Wide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (quiet)
        SetThreadErrorMode(previous, nullptr);
    return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* library, const char* symbol) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

}  // namespace qelvo::platform::program
