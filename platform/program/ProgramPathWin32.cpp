// The running module's file name through the wide call, with a buffer that grows until it is
// whole: the ANSI call loses every character outside the code page (a user name in another
// script under %LOCALAPPDATA%) and stops at MAX_PATH.

#include <windows.h>

#include <string>

#include "platform/codepage/WideWin32.h"
#include "platform/program/ProgramPath.h"
#include "platform/program/ProgramPathSystem.h"

namespace qelvo::platform::program {

std::string RunningProgramPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return std::string();
        // A full buffer means the name was cut (the call then reports the buffer's size).
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 0x8000)  // past the longest path the system has
            return std::string();
        path.resize(path.size() * 2);
    }
    // Only a full path: drive letter, UNC or extended-length; a bare name would be looked
    // up in the current folder.
    const bool full =
        (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
        (path.size() > 2 && path[0] == L'\\' && path[1] == L'\\');
    if (!full)
        return std::string();
    // A name that does not come back whole from UTF-8 (it holds a lone surrogate) would name
    // another file: the system cannot tell this one in UTF-8.
    std::string utf8 = codepage::Utf8(path);
    return codepage::Wide(utf8) == path ? utf8 : std::string();
}

bool IsRunnableProgram(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(codepage::Wide(path).c_str());
    return !path.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

const char kFolderSeparators[] = "\\/";

}  // namespace qelvo::platform::program
