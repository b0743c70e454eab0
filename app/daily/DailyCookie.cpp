#include "app/daily/DailyCookie.h"

#include <optional>

#include "app/cookie/CookieEnd.h"
#include "app/cookie/CookieOrigin.h"
#include "app/cookie/FirefoxCookies.h"
#include "app/daily/History.h"
#include "app/run/Language.h"
#include "platform/files/CookieStore.h"
#include "text/ConvertCharset.h"

namespace qelvo::app {

TakenCookie DailyCookieSource::Take() {
    firefoxProblem_.clear();
    const std::optional<std::string> origin = LoadCookieOrigin();
    if (!origin)
        return StoredCookieSource()->Take();
    TakenCookie fresh = FirefoxCookieSource(*FirefoxProfileOf(*origin))->Take();
    if (!fresh.problem.empty()) {
        firefoxProblem_ = std::move(fresh.problem);
        return StoredCookieSource()->Take();
    }
    // Stored as --daily stores it, so that a run when Firefox has none takes this one.
    const std::optional<CookieEnd> endBefore = LoadCookieEnd();
    const platform::files::Done stored =
        platform::files::StoreCookie(Utf8FromGbk(fresh.cookie).str() + "\n");
    // The old cookie's date must not stay to be told of this one.
    if (stored.ok && !KeepCookieEnd(fresh.end).empty())
        (void)KeepCookieEnd(std::nullopt);
    // A new expiry means a new login in Firefox: a new cookie, as --daily would store it (what
    // the person was told of the old one's end is over). Values that rotate under the same
    // login are not one: the warning is told once a login, not once a day.
    if (stored.ok && fresh.end != endBefore)
        NoteCookieStored();
    if (!stored.ok)
        fresh.said += (fresh.said.empty() ? "" : "; ") +
                      Tr("it cannot be stored for the next runs: {1}", stored.problem);
    return fresh;
}

}  // namespace qelvo::app
