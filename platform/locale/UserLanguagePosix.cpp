// The environment's locale variables, read as gettext reads them.

#include <cstdlib>

#include "platform/locale/UserLanguage.h"

namespace qelvo::platform::locale {

namespace {

std::string_view Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::vector<std::string> UserLanguages() {
    return GettextLanguages(Variable("LANGUAGE"), Variable("LC_ALL"), Variable("LC_MESSAGES"),
                            Variable("LANG"));
}

}  // namespace qelvo::platform::locale
