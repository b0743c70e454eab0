// The user's UI language: what Windows itself speaks to this user, not the code page.

#include <windows.h>

#include "platform/codepage/WideWin32.h"
#include "platform/locale/UserLanguage.h"

namespace qelvo::platform::locale {

std::vector<std::string> UserLanguages() {
    const LANGID id = GetUserDefaultUILanguage();
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(id, SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) <= 0)
        return {};
    return {codepage::Utf8(name)};
}

}  // namespace qelvo::platform::locale
