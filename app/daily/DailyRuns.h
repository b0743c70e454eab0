#pragma once
// Daily runs: the stored cookie, the platform's scheduler and the history of unattended runs,
// behind one toolkit-free interface that the command line and the window both use.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/daily/Attention.h"
#include "text/Text.h"

namespace qelvo::app {

/// A local time of day for the daily run.
struct DailyTime {
    int hour = 0;    ///< 0-23
    int minute = 0;  ///< 0-59
    friend bool operator==(const DailyTime&, const DailyTime&) = default;
};

/// The number written by `text`: 1 to `most` (at most 9) ASCII digits and nothing else;
/// nullopt for anything else, an empty text too.
[[nodiscard]] std::optional<int> ParseDigits(std::string_view text, std::size_t most);

/// "HH:MM" or "H:MM", 00:00 to 23:59; nullopt for anything else.
[[nodiscard]] std::optional<DailyTime> ParseDailyTime(std::string_view text);
/// "HH:MM", two digits each.
[[nodiscard]] std::string FormatDailyTime(DailyTime time);

/// One `qelvo --check` run as the history keeps it (the window's runs are not recorded). Texts
/// are UTF-8, bounded and free of control bytes; never the cookie, never an answer's text
/// beyond the figures and a failure code's reason.
struct RunRecord {
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    bool scheduled = false;  ///< started by the schedule (--scheduled)
    /// Not a run: a cookie was stored (by --daily or the window) at `start`, status 0. What
    /// the person was told of the cookie before it is over.
    bool cookieStored = false;
    int status = 0;              ///< the run's exit status
    std::string activityBefore;  ///< the total the first fetch reported; empty when unknown
    std::string activityAfter;   ///< the total the last fetch reported; empty when unknown
    std::string failure;         ///< the request layer's reason when a request failed, or the
                          ///< service's own reason ("the service said: …") for a failure code
    int attempts = 1;  ///< whole runs made, a scheduled run's retries included
    /// The daily run reads Firefox, which gave no cookie: the stored one was used.
    bool firefoxMissed = false;
    /// What the person was told after this run (AttentionWords::name), "" for nothing; with
    /// kNotShownSuffix when no notification service took it.
    std::string told;
};

struct DailyState {
    std::optional<DailyTime> time;  ///< the registered daily time; nullopt when none is
    std::string nextRun;            ///< local "YYYY-MM-DD HH:MM" when the scheduler tells it
    bool cookieStored = false;
    std::string cookiePlace;             ///< where the cookie is kept (a path), for the person
    std::optional<CookieEnd> cookieEnd;  ///< the stored cookie's end as its source said; nullopt
                                         ///< when none is stored or its source gave no dates
    std::string cookieFrom;              ///< "firefox[:PROFILE]" when every run reads Firefox
    std::vector<RunRecord> lastRuns;     ///< newest first, at most 10
    std::string lastRunLog;              ///< where the newest scheduled run's lines are kept
    Attention attention = Attention::kNone;
    std::string problem;  ///< why the schedule or the history could not be read; empty if fine
};

/// The outcome of SetUp or Remove.
struct DailyChange {
    int status = 0;     ///< 0 when it worked, else the command line's exit status for it
    std::string error;  ///< empty when it worked; else what is missing and how to fix it
    std::string done;   ///< Remove, when it worked: what it removed and what was not there
};

class DailyRuns {
  public:
    virtual ~DailyRuns() = default;
    /// The schedule, the stored cookie's place and the last runs; asks the scheduler, so it
    /// may take a moment (the window reads it after its first paint).
    [[nodiscard]] virtual DailyState Read() = 0;
    /// Stores `cookie` (GBK, as AccountCookie holds it) or, with nullopt, keeps the stored one,
    /// and registers the daily run at `time`, replacing what was there. All or nothing: on
    /// failure neither a cookie without a schedule nor a schedule without a cookie is left.
    [[nodiscard]] virtual DailyChange SetUp(DailyTime time, const std::optional<Text>& cookie) = 0;
    /// Removes the registration and the stored cookie (nothing there is not an error; `done`
    /// says what was there).
    [[nodiscard]] virtual DailyChange Remove() = 0;
    /// True when a cookie is stored and it is `cookie` (GBK).
    [[nodiscard]] virtual bool IsStoredCookie(const Text& cookie) = 0;
    /// Every run from now on reads Firefox `from` ("firefox[:PROFILE]") afresh (DailyCookieSource);
    /// SetUp with a cookie undoes it. Returns the problem, empty when done.
    [[nodiscard]] virtual std::string ReadFirefoxFromNowOn(const std::string& from) = 0;
};

/// The daily run at `time` with `cookie`, the one Firefox `from` gave now, and every run reading
/// Firefox afresh after it: what --daily HH:MM --cookie-from and the dialog's Firefox choice do.
/// When only the latter fails the daily run stays set up, and `originProblem` says why.
[[nodiscard]] DailyChange SetUpReadingFirefox(DailyRuns& runs, DailyTime time, const Text& cookie,
                                              const std::string& from, std::string& originProblem);

/// The current user's daily runs on this platform: cookie store, scheduler and history.
[[nodiscard]] std::unique_ptr<DailyRuns> SystemDailyRuns();

}  // namespace qelvo::app
