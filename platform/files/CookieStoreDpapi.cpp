#include <windows.h>
// After windows.h:
#include <dpapi.h>

#include "platform/files/CookieStore.h"

namespace qelvo::platform::files {

namespace {

// A protected cookie of a few kilobytes is a few kilobytes more.
constexpr std::size_t kMaxStoredBytes = 256 * 1024;

// Protects or unprotects `bytes` for the current user, never with a prompt.
bool Crypt(bool protect, const std::string& bytes, std::string& out) {
    DATA_BLOB in{static_cast<DWORD>(bytes.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    DATA_BLOB result{};
    const BOOL ok = protect ? ::CryptProtectData(&in, L"Qelvo cookie", nullptr, nullptr, nullptr,
                                                 CRYPTPROTECT_UI_FORBIDDEN, &result)
                            : ::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                                   CRYPTPROTECT_UI_FORBIDDEN, &result);
    if (!ok)
        return false;
    out.assign(reinterpret_cast<const char*>(result.pbData), result.cbData);
    ::SecureZeroMemory(result.pbData, result.cbData);
    ::LocalFree(result.pbData);
    return true;
}

}  // namespace

std::string CookiePlace() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "\\cookie.dat";
}

Done StoreCookie(std::string_view bytes) {
    const std::string place = CookiePlace();
    if (place.empty())
        return {.ok = false, .missing = false, .problem = "the profile folder is unknown"};
    if (Done folder = MakePrivateFolder(ConfigFolder()); !folder.ok)
        return folder;
    std::string sealed;
    if (!Crypt(true, std::string(bytes), sealed))
        return {.ok = false,
                .missing = false,
                .problem = "Windows could not protect the cookie for this user (error " +
                           std::to_string(::GetLastError()) + ")"};
    return ReplaceContent(place, sealed);
}

Content LoadCookie() {
    const std::string place = CookiePlace();
    if (place.empty())
        return {.done = {.ok = false, .missing = true, .problem = "the profile folder is unknown"},
                .bytes = {},
                .status = ReadStatus::kMissing,
                .detail = {}};
    Content sealed = ReadOwnFile(place, kMaxStoredBytes);
    if (!sealed.done.ok)
        return sealed;
    Content content;
    if (!Crypt(false, sealed.bytes, content.bytes)) {
        content.status = ReadStatus::kUnreadable;
        content.done = {.ok = false,
                        .missing = false,
                        .problem = place +
                                   ": cannot be unprotected (stored by another user or on "
                                   "another machine): store it again with qelvo --daily"};
    }
    return content;
}

Done RemoveCookie() {
    const std::string place = CookiePlace();
    return place.empty() ? Done{} : RemoveFile(place);
}

}  // namespace qelvo::platform::files
