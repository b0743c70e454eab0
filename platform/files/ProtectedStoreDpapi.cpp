#include <windows.h>
// After windows.h:
#include <dpapi.h>

#include "platform/codepage/WideWin32.h"
#include "platform/files/ProtectedStore.h"

namespace qelvo::platform::files {

namespace {

// Protects or unprotects `bytes` for the current user, never with a prompt.
bool Crypt(bool protect, const ProtectedFile& file, const std::string& bytes, std::string& out) {
    DATA_BLOB in{static_cast<DWORD>(bytes.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    DATA_BLOB result{};
    const std::wstring description = codepage::Wide("Qelvo " + std::string(file.name));
    const BOOL ok = protect ? ::CryptProtectData(&in, description.c_str(), nullptr, nullptr,
                                                 nullptr, CRYPTPROTECT_UI_FORBIDDEN, &result)
                            : ::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                                   CRYPTPROTECT_UI_FORBIDDEN, &result);
    if (!ok)
        return false;
    out.assign(reinterpret_cast<const char*>(result.pbData), result.cbData);
    ::SecureZeroMemory(result.pbData, result.cbData);
    ::LocalFree(result.pbData);
    return true;
}

// Sealing adds a few hundred bytes to what it seals.
std::size_t MaxSealedBytes(const ProtectedFile& file) {
    return file.maxBytes * 4;
}

}  // namespace

std::string ProtectedPlace(const ProtectedFile& file) {
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "\\" + std::string(file.name) + ".dat";
}

Done StoreProtected(const ProtectedFile& file, std::string_view bytes) {
    const std::string place = ProtectedPlace(file);
    if (place.empty())
        return {.ok = false, .missing = false, .problem = "the profile folder is unknown"};
    if (Done folder = MakePrivateFolder(ConfigFolder()); !folder.ok)
        return folder;
    std::string sealed;
    if (!Crypt(true, file, std::string(bytes), sealed))
        return {.ok = false,
                .missing = false,
                .problem = "Windows could not protect " + std::string(file.what) +
                           " for this user (error " + std::to_string(::GetLastError()) + ")"};
    return ReplaceContent(place, sealed);
}

Content LoadProtected(const ProtectedFile& file) {
    const std::string place = ProtectedPlace(file);
    if (place.empty())
        return {.done = {.ok = false, .missing = true, .problem = "the profile folder is unknown"},
                .bytes = {}};
    Content sealed = ReadOwnFile(place, MaxSealedBytes(file));
    if (!sealed.done.ok)
        return sealed;
    Content content;
    if (!Crypt(false, file, sealed.bytes, content.bytes))
        content.done = {.ok = false,
                        .missing = false,
                        .problem = place +
                                   ": cannot be unprotected (stored by another user or on "
                                   "another machine): store it again with " +
                                   std::string(file.storeAgain)};
    return content;
}

Done RemoveProtected(const ProtectedFile& file) {
    const std::string place = ProtectedPlace(file);
    return place.empty() ? Done{} : RemoveFile(place);
}

}  // namespace qelvo::platform::files
