#include "app/run/Language.h"

#include <algorithm>
#include <atomic>

#include "app/run/MessageCatalog.h"
#include "platform/codepage/Ascii.h"
#include "platform/locale/UserLanguage.h"

namespace qelvo::app {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), platform::codepage::ToAsciiLower);
    return out;
}

enum class Fit { kNone, kEnglish, kChinese };

// "zh_CN.UTF-8@x" and "zh-Hans-CN" alike: the language, then script and region in any order.
Fit FitOf(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    std::vector<std::string> parts;
    while (true) {
        const std::size_t cut = name.find_first_of("_-");
        parts.push_back(Lower(name.substr(0, cut)));
        if (cut == std::string_view::npos)
            break;
        name = name.substr(cut + 1);
    }
    const auto has = [&](std::string_view part) {
        return std::find(parts.begin() + 1, parts.end(), part) != parts.end();
    };
    if (parts[0] == "en" || parts[0] == "c" || parts[0] == "posix")
        return Fit::kEnglish;
    if (parts[0] != "zh")
        return Fit::kNone;
    if (has("hans"))
        return Fit::kChinese;
    if (has("hant") || has("tw") || has("hk") || has("mo"))
        return Fit::kNone;
    return Fit::kChinese;
}

}  // namespace

Language LanguageOf(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        switch (FitOf(name)) {
            case Fit::kEnglish:
                return Language::kEnglish;
            case Fit::kChinese:
                return Language::kChinese;
            case Fit::kNone:
                break;
        }
    }
    return Language::kEnglish;
}

namespace {

// A LanguageScope's language, or kNoScope.
constexpr int kNoScope = -1;
std::atomic<int> scoped{kNoScope};

}  // namespace

Language PersonsLanguage() {
    if (const int language = scoped.load(); language != kNoScope)
        return static_cast<Language>(language);
    static const Language language = LanguageOf(platform::locale::UserLanguages());
    return language;
}

LanguageScope::LanguageScope(Language language)
    : before_(scoped.exchange(static_cast<int>(language))) {}

LanguageScope::~LanguageScope() {
    scoped.store(before_);
}

std::string TrArgsIn(Language language, std::string_view english,
                     std::span<const std::string_view> args) {
    std::string_view text = english;
    if (language == Language::kChinese) {
        if (const auto chinese = ChineseCatalog().Find(english))
            text = *chinese;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            out += '{';
            ++i;
        } else if (c == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
                   text[i + 2] == '}' &&
                   static_cast<std::size_t>(text[i + 1] - '1') < args.size()) {
            out += args[static_cast<std::size_t>(text[i + 1] - '1')];
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace qelvo::app
