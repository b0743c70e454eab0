#pragma once
// The cookie of a run with --stored-cookie: the stored one, or, when the daily run was set up
// with --cookie-from firefox[:PROFILE], what Firefox holds now.

#include <string>

#include "app/cookie/CookieSource.h"

namespace qelvo::app {

class DailyCookieSource final : public CookieSource {
  public:
    /// Firefox's cookie when the daily run reads Firefox and it has one: stored in place of
    /// the stored cookie, with its end. Otherwise the stored cookie (StoredCookieSource), and
    /// FirefoxProblem() says why Firefox gave none.
    [[nodiscard]] TakenCookie Take() override;
    /// Why Firefox gave no cookie, so that the stored one was taken; empty when Firefox gave
    /// one, or the daily run does not read Firefox.
    [[nodiscard]] const std::string& FirefoxProblem() const { return firefoxProblem_; }

  private:
    std::string firefoxProblem_;
};

}  // namespace qelvo::app
