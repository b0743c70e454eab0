#pragma once
// Every message a person reads outside the window's fixed texts goes through Tr: the English
// text is its key in the catalog (po/zh_CN.po), and {1}…{9} stand for the arguments in order,
// so that a translation may reorder them.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::app {

enum class Language { kEnglish, kChinese };

/// The first of `names` (locale names, best first: "zh_CN.UTF-8", "zh-Hans-SG", "en_GB", "C")
/// this program speaks: Simplified Chinese for zh with CN, SG, Hans or no region; English for
/// en, C and POSIX. Others (zh_TW, zh_HK, fr) are passed over as gettext passes over a language
/// without a catalog; English when none fits.
[[nodiscard]] Language LanguageOf(const std::vector<std::string>& names);

/// The person's language: LanguageOf the platform's choice, decided once per process, unless a
/// LanguageScope says otherwise.
[[nodiscard]] Language PersonsLanguage();

/// While it lives, Tr speaks `language` in the whole process: the window, which always speaks
/// Chinese, holds one, so that what its dialog shows of the daily runs (their outcomes, a
/// refusal of the system) is Chinese whoever produced the words and on whichever thread.
class LanguageScope {
  public:
    explicit LanguageScope(Language language);
    ~LanguageScope();
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;

  private:
    int before_;
};

/// `english` in `language` with {N} replaced by args[N-1], UTF-8. A {N} without its argument
/// stays as written; "{{" is a literal "{". A message the catalog lacks stays English.
[[nodiscard]] std::string TrArgsIn(Language language, std::string_view english,
                                   std::span<const std::string_view> args);

/// TrIn(Language::kChinese, …) for the words of a part that always speaks Chinese (the window).
template <class... Args>
[[nodiscard]] std::string TrIn(Language language, std::string_view english, const Args&... args) {
    const std::array<std::string_view, sizeof...(Args)> list{std::string_view(args)...};
    return TrArgsIn(language, english, list);
}

/// Tr("Stored the cookie in {1}.", path), in the person's language: every argument is text;
/// numbers go in as std::to_string(n).
template <class... Args>
[[nodiscard]] std::string Tr(std::string_view english, const Args&... args) {
    return TrIn(PersonsLanguage(), english, args...);
}

}  // namespace qelvo::app
