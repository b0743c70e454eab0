#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "platform/codepage/WideWin32.h"
#include "platform/files/BoundedRead.h"
#include "platform/files/PrivateFiles.h"
#include "platform/files/RenameHook.h"

namespace qelvo::platform::files {

namespace {

using codepage::Utf8;
using codepage::Wide;

Done Fail(const std::string& path, const std::string& what) {
    return {.ok = false, .missing = false, .problem = path + ": " + what};
}

bool Missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string ErrorWords(DWORD error) {
    return Missing(error) ? "No such file or folder" : "Windows error " + std::to_string(error);
}

Done FailError(const std::string& path, DWORD error) {
    Done done = Fail(path, ErrorWords(error));
    done.missing = Missing(error);
    return done;
}

std::string Parent(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The owner of an open file is the user, or the administrators or the system (which own what
// an elevated installer made); a system that cannot tell is not taken for a stranger.
bool OwnedByUser(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    bool ours = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            ours = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
        ::CloseHandle(token);
    }
    ours = ours || ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
           ::IsWellKnownSid(owner, WinLocalSystemSid);
    ::LocalFree(descriptor);
    return ours;
}

// Opens `path` itself (a link is not followed) for `access`; `creation` as CreateFileW. Others
// may read it meanwhile, and rename or remove it; with `shareWrite` also write to it.
HANDLE Open(const std::string& path, DWORD access, DWORD creation, DWORD flags = 0,
            bool shareWrite = false) {
    const DWORD share =
        FILE_SHARE_READ | FILE_SHARE_DELETE | (shareWrite ? FILE_SHARE_WRITE : DWORD{0});
    return ::CreateFileW(Wide(path).c_str(), access, share, nullptr, creation,
                         FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

// What is wrong with the open `file` for a file (or folder) of ours; empty when nothing is.
// `why`, when given, gets the kind of the refusal.
std::string ForeignOrOdd(HANDLE file, bool folder, ReadStatus* why = nullptr) {
    ReadStatus kind = ReadStatus::kOk;
    std::string words;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        kind = ReadStatus::kUnreadable;
        words = "cannot be examined";
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        kind = ReadStatus::kLink;
        words = "is a symbolic link; refusing to follow it";
    } else if (const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
               folder != isFolder) {
        kind = isFolder ? ReadStatus::kDirectory : ReadStatus::kNotAFile;
        words = folder ? "is not a folder" : "is not a regular file";
    } else if (!OwnedByUser(file)) {
        kind = ReadStatus::kNotYours;
        words = "belongs to another user";
    }
    if (why)
        *why = kind;
    return words;
}

Done Check(const std::string& path, bool folder, bool absentIsFine) {
    // Backup semantics: a folder opens too, so that a folder where a file belongs is named.
    const HANDLE file =
        Open(path, READ_CONTROL | FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (absentIsFine && Missing(error))
            return {};
        return FailError(path, error);
    }
    const std::string odd = ForeignOrOdd(file, folder);
    ::CloseHandle(file);
    return odd.empty() ? Done{} : Fail(path, odd);
}

bool WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &folder)))
        path = Utf8(folder);
    ::CoTaskMemFree(folder);
    return path;
}

std::string LocalAppData() {
    return KnownFolder(FOLDERID_LocalAppData);
}

}  // namespace

std::string ConfigHome() {
    return LocalAppData();
}

std::string ProgramsHome() {
    return KnownFolder(FOLDERID_RoamingAppData);
}

std::string ConfigFolder() {
    const std::string base = LocalAppData();
    return base.empty() ? base : base + "\\Qelvo";
}

std::string StateFolder() {
    return ConfigFolder();
}

Done MakePrivateFolder(const std::string& folder) {
    if (folder.size() < 3 || folder[1] != ':')
        return Fail(folder, "is not an absolute path");
    // The parents are made as the user's own folders would be; the profile's access list,
    // inherited, keeps them the user's.
    for (std::size_t at = folder.find_first_of("\\/", 3); at != std::string::npos;
         at = folder.find_first_of("\\/", at + 1)) {
        const std::string parent = folder.substr(0, at);
        if (!::CreateDirectoryW(Wide(parent).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS)
            return FailError(parent, ::GetLastError());
    }
    if (!::CreateDirectoryW(Wide(folder).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS)
        return FailError(folder, ::GetLastError());
    return Check(folder, true, false);
}

Content ReadOwnFile(const std::string& path, std::size_t maxBytes, OwnFileRules rules) {
    Content content;
    ReadStatus why = ReadStatus::kOk;
    const auto refuse = [&](ReadStatus status, Done done) {
        content.status = status;
        content.done = std::move(done);
    };
    // A reader lets an appender in (a run recording itself while --status or the window
    // reads): the appends are whole lines, and a torn last one is the reader's to drop.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ | READ_CONTROL, share, nullptr,
                      OPEN_EXISTING, rules.followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        content.detail = ErrorWords(error);
        if (Missing(error))
            refuse(ReadStatus::kMissing, FailError(path, error));
        else if (error == ERROR_ACCESS_DENIED && Check(path, true, false).ok)
            refuse(ReadStatus::kDirectory, Fail(path, "is not a regular file"));
        else
            refuse(ReadStatus::kUnreadable, FailError(path, error));
        return content;
    }
    // A pipe, the console or a device: no file that holds its bytes.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        refuse(ReadStatus::kNotAFile, Fail(path, "is not a regular file"));
    } else if (const std::string odd = ForeignOrOdd(file, false, &why); !odd.empty()) {
        refuse(why, Fail(path, odd));
    } else {
        BoundedRead read = ReadBounded(file, maxBytes);
        content.bytes = std::move(read.bytes);
        if (read.end == BoundedRead::End::kFailed) {
            content.detail = ErrorWords(static_cast<DWORD>(read.error));
            refuse(ReadStatus::kUnreadable, FailError(path, static_cast<DWORD>(read.error)));
        } else if (read.end == BoundedRead::End::kTooLarge) {
            refuse(ReadStatus::kTooLarge,
                   Fail(path, "is larger than " + std::to_string(maxBytes) + " bytes"));
        }
    }
    ::CloseHandle(file);
    if (!content.done.ok)
        content.bytes.clear();
    return content;
}

Done ReplaceContent(const std::string& path, const std::string& bytes) {
    if (Done folder = Check(Parent(path), true, false); !folder.ok)
        return folder;
    if (Done target = Check(path, false, true); !target.ok)
        return target;
    const std::string temporary = path + ".new-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                  std::to_string(::GetTickCount64());
    const HANDLE file = Open(temporary, GENERIC_WRITE, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE)
        return FailError(temporary, ::GetLastError());
    const bool written = WriteAll(file, bytes) && ::FlushFileBuffers(file);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!written) {
        ::DeleteFileW(Wide(temporary).c_str());
        return FailError(path, error);
    }
    detail::BeforeRename();
    if (!::MoveFileExW(Wide(temporary).c_str(), Wide(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = ::GetLastError();
        ::DeleteFileW(Wide(temporary).c_str());
        return FailError(path, moveError);
    }
    return {};
}

Done AppendToFile(const std::string& path, const std::string& bytes) {
    if (Done folder = Check(Parent(path), true, false); !folder.ok)
        return folder;
    const HANDLE file = Open(path, FILE_APPEND_DATA | READ_CONTROL, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE)
        return FailError(path, ::GetLastError());
    Done done;
    if (const std::string odd = ForeignOrOdd(file, false); !odd.empty())
        done = Fail(path, odd);
    else if (!WriteAll(file, bytes) || !::FlushFileBuffers(file))
        done = FailError(path, ::GetLastError());
    ::CloseHandle(file);
    return done;
}

Done RemoveFile(const std::string& path) {
    if (!::DeleteFileW(Wide(path).c_str())) {
        const DWORD error = ::GetLastError();
        if (!Missing(error))
            return FailError(path, error);
    }
    return {};
}

Done SetAside(const std::string& path, const std::string& aside) {
    if (!::MoveFileExW(Wide(path).c_str(), Wide(aside).c_str(), MOVEFILE_REPLACE_EXISTING))
        return FailError(path, ::GetLastError());
    return {};
}

}  // namespace qelvo::platform::files
