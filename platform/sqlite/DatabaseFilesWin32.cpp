#include <windows.h>

#include <random>

#include "platform/codepage/WideWin32.h"
#include "platform/sqlite/DatabaseFiles.h"

namespace qelvo::platform::sqlite::detail {

using codepage::Utf8;
using codepage::Wide;

// A profile under %APPDATA% is the user's own by its folder's access list; the owner is not
// asked here.
FileFacts Inspect(const std::string& path) {
    FileFacts facts;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        facts.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                         ? FileFacts::Kind::kMissing
                         : FileFacts::Kind::kUnreadable;
        facts.detail = "Windows error " + std::to_string(error);
        return facts;
    }
    facts.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? FileFacts::Kind::kNotAFile
                     : FileFacts::Kind::kFile;
    facts.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    facts.changed = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
        data.ftLastWriteTime.dwLowDateTime);
    return facts;
}

// %TEMP% is the user's own folder: what is made in it inherits its access list.
std::string MakePrivateTemporaryFolder(std::string& problem) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        problem = "the temporary folder is unknown";
        return {};
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring folder =
            std::wstring(temp, length) + L"qelvo-db-" + std::to_wstring(random());
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return Utf8(folder);
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    problem =
        "a temporary folder cannot be made: Windows error " + std::to_string(::GetLastError());
    return {};
}

}  // namespace qelvo::platform::sqlite::detail
