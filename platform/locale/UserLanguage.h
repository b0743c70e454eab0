#pragma once
// The languages the person reads messages in, as the platform says.

#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform::locale {

/// The person's languages for messages, best first, as locale names ("zh_CN.UTF-8", "zh-CN",
/// "en"); empty when the platform names none. POSIX: GettextLanguages of the environment.
/// Windows: the user's UI language (GetUserDefaultUILanguage), whatever the code page.
[[nodiscard]] std::vector<std::string> UserLanguages();

/// gettext's order over the four variables' values ("" for one not set): the locale is LC_ALL,
/// else LC_MESSAGES, else LANG; LANGUAGE's colon-separated list comes first unless that locale
/// is "C" or "POSIX" or none is set, which gettext takes as untranslated.
[[nodiscard]] std::vector<std::string> GettextLanguages(std::string_view language,
                                                        std::string_view lcAll,
                                                        std::string_view lcMessages,
                                                        std::string_view lang);

}  // namespace qelvo::platform::locale
