#include "app/run/Language.h"

namespace qelvo::app {

std::string TrArgs(std::string_view english, std::span<const std::string_view> args) {
    std::string out;
    out.reserve(english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        const char c = english[i];
        if (c == '{' && i + 1 < english.size() && english[i + 1] == '{') {
            out += '{';
            ++i;
        } else if (c == '{' && i + 2 < english.size() && english[i + 1] >= '1' &&
                   english[i + 1] <= '9' && english[i + 2] == '}' &&
                   static_cast<std::size_t>(english[i + 1] - '1') < args.size()) {
            out += args[static_cast<std::size_t>(english[i + 1] - '1')];
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace qelvo::app
