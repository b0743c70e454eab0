#include "platform/locale/UserLanguage.h"

namespace qelvo::platform::locale {

std::vector<std::string> GettextLanguages(std::string_view language, std::string_view lcAll,
                                          std::string_view lcMessages, std::string_view lang) {
    const std::string_view locale = !lcAll.empty()        ? lcAll
                                    : !lcMessages.empty() ? lcMessages
                                                          : lang;
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {"C"};
    std::vector<std::string> names;
    while (!language.empty()) {
        const std::size_t colon = language.find(':');
        const std::string_view name = language.substr(0, colon);
        if (!name.empty())
            names.emplace_back(name);
        language =
            colon == std::string_view::npos ? std::string_view() : language.substr(colon + 1);
    }
    names.emplace_back(locale);
    return names;
}

}  // namespace qelvo::platform::locale
