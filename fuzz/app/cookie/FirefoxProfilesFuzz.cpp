// Firefox's profiles.ini (app/cookie/FirefoxProfiles) on arbitrary text.
//
// Input: the wanted profile's name (up to the first NUL), then the text of profiles.ini.
//
// Invariants:
// - every profile parsed and every installation's default come from the text: a name or path
//   is a piece of one of its lines, with no line break;
// - a profile is found exactly when the text holds a usable one that fits: the default (an
//   installation's, a marked one, or the only one) for no name, else one of that name or path;
// - a profile found is a usable one of the text, its folder the root joined with its path when
//   it is relative, the path itself when not;
// - a profile not found lists every usable profile's name, each in the text.

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/cookie/FirefoxProfiles.h"
#include "fuzz/support/FuzzInput.h"
#include "platform/codepage/Ascii.h"

namespace qelvo::fuzz {
namespace {

using app::ProfileChoice;

bool FromText(std::string_view text, std::string_view piece) {
    return piece.find_first_of("\r\n") == std::string_view::npos &&
           text.find(piece) != std::string_view::npos;
}

void Check(std::string_view wanted, std::string_view text) {
    const app::ProfilesIni ini = app::ParseProfilesIni(text);
    for (const app::FirefoxProfile& p : ini.profiles) {
        FUZZ_CHECK(FromText(text, p.name), {"name", p.name});
        FUZZ_CHECK(FromText(text, p.path), {"path", p.path});
    }
    for (const std::string& d : ini.installDefaults)
        FUZZ_CHECK(FromText(text, d), {"default", d});

    constexpr std::string_view kRoot = "/home/u/.mozilla/firefox";
    const ProfileChoice choice = app::ChooseProfile(ini, kRoot, wanted);
    std::vector<const app::FirefoxProfile*> usable;
    for (const app::FirefoxProfile& p : ini.profiles)
        if (!p.path.empty())
            usable.push_back(&p);
    const auto fits = [&](const app::FirefoxProfile* p) {
        if (wanted.empty())
            return p->markedDefault || usable.size() == 1 ||
                   std::find(ini.installDefaults.begin(), ini.installDefaults.end(), p->path) !=
                       ini.installDefaults.end();
        return p->name == wanted || p->path == wanted ||
               platform::codepage::EqualIgnoringAsciiCase(p->name, wanted);
    };
    const bool anyFits = std::any_of(usable.begin(), usable.end(), fits);
    FUZZ_CHECK((choice.outcome == ProfileChoice::Outcome::kFound) == anyFits, {"wanted", wanted},
               {"folder", choice.folder});
    if (choice.outcome == ProfileChoice::Outcome::kFound) {
        const bool isOne = std::any_of(usable.begin(), usable.end(), [&](const auto* p) {
            const std::string folder = p->relative ? std::string(kRoot) + "/" + p->path : p->path;
            return fits(p) && folder == choice.folder &&
                   choice.name == (p->name.empty() ? p->path : p->name);
        });
        FUZZ_CHECK(isOne, {"folder", choice.folder}, {"name", choice.name});
        return;
    }
    FUZZ_CHECK(choice.outcome == (wanted.empty() ? ProfileChoice::Outcome::kNoDefault
                                                 : ProfileChoice::Outcome::kNoSuchProfile),
               {"wanted", wanted});
    std::string names;
    for (const app::FirefoxProfile* p : usable)
        names += (names.empty() ? "" : ", ") + (p->name.empty() ? p->path : p->name);
    FUZZ_CHECK(choice.names == names, {"names", choice.names}, {"expected", names});
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelvo::fuzz::FuzzInput input(data, size);
    const std::string_view wanted = input.Field();
    qelvo::fuzz::Check(wanted, input.Rest());
    return 0;
}
