#pragma once
// The history of `qelvo --check` runs: one line a run in the file "history" of the user's
// state folder, the last kHistoryRuns runs, appended so that a crash costs at most the record
// being written.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cookie/CookieEnd.h"
#include "app/daily/DailyRuns.h"

namespace qelvo::app {

/// Runs kept; an append past it rewrites the file with the newest ones.
inline constexpr std::size_t kHistoryRuns = 100;
/// Bytes kept of an activity total and of a failure's reason; a history file larger than
/// kMaxHistoryBytes is not ours.
inline constexpr std::size_t kMaxTotalBytes = 32;
inline constexpr std::size_t kMaxFailureBytes = 240;
inline constexpr std::size_t kMaxHistoryBytes = 1 << 20;

/// The file's first line.
inline constexpr std::string_view kHistoryHeader = "qelvo-history 1";
/// Appended to RunRecord::told when no notification service took the notice.
inline constexpr std::string_view kNotShownSuffix = " (not shown)";

/// One record as its line, without the line break. Tab-separated:
///   start end how status attempts before after told failure [firefox-missed]
/// start and end in seconds since 1970 (UTC), how "scheduled", "by-hand" or "cookie-stored". The
/// texts are Sanitised: the four numbers and the names are the record's own, so one line is one
/// record.
[[nodiscard]] std::string RunLine(const RunRecord& record);

/// `text` fit for a record: UTF-8 (bytes that are not become "?"), each control byte and tab a
/// blank, cut at a character boundary to at most `maxBytes` bytes.
[[nodiscard]] std::string Sanitised(std::string_view text, std::size_t maxBytes);

/// What a history file's bytes hold: the runs, oldest first. `damaged` when the file is not
/// one (another header, a line that is no record, too large); a last line without its line
/// break (a crash while it was written) is dropped and makes `torn`, not damage.
struct HistoryContent {
    std::vector<RunRecord> runs;
    bool damaged = false;
    bool torn = false;
};
[[nodiscard]] HistoryContent ParseHistory(std::string_view bytes);

/// The history file in `folder` (StateFolder() for the program).
class History {
  public:
    explicit History(std::string folder);

    /// The runs, oldest first; changes nothing. A file that cannot be read or is damaged reads
    /// as empty, `damaged` and `problem` then say so. A missing file is no problem.
    struct Runs {
        std::vector<RunRecord> runs;
        std::string problem;
        bool damaged = false;
    };
    [[nodiscard]] Runs Read() const;

    /// Appends `record` (sanitised). Returns the problem, empty when it was written: a state
    /// folder that cannot be made or written. Never throws; a damaged file is set aside first
    /// as "history.damaged" (replacing an older one), and the problem says so.
    [[nodiscard]] std::string Append(const RunRecord& record) const;

    [[nodiscard]] const std::string& Path() const { return path_; }

  private:
    [[nodiscard]] std::string SetAsideDamaged() const;

    std::string folder_;
    std::string path_;
};

/// What only the person can mend, judged from `runs` (oldest first): the newest scheduled
/// run's status 1 (refused), 4 (no usable stored cookie) or 5 (broken), unless a cookie was
/// stored after it for the first two; else request or service failures (3 or 7) as the end of
/// each of the three newest days with scheduled runs; else the newest scheduled run's Firefox
/// that had no cookie (firefoxMissed).
[[nodiscard]] Attention JudgeAttention(const std::vector<RunRecord>& runs);

/// How long before the stored cookie's expiry date the person is told: a run a day leaves them
/// two more runs to log in again before it, and the machine may be off for one; earlier, a
/// cookie that lives a week would be warned of for half its life.
inline constexpr std::chrono::days kCookieExpiryWarning{3};

/// The whole state: JudgeAttention(runs), and when that needs nothing, kCookieExpiresSoon when
/// `cookieEnd` (the stored cookie's) has a date at most kCookieExpiryWarning after `now`, or
/// already past. A cookie that ends with the browser session, or of unknown end, never does.
[[nodiscard]] Attention JudgeAttention(const std::vector<RunRecord>& runs,
                                       const std::optional<CookieEnd>& cookieEnd,
                                       std::chrono::system_clock::time_point now);

/// True when the person was already told of `attention` since what ends that state: a record
/// since then whose `told` is its name, shown. kCookieExpiresSoon ends with a new cookie
/// stored (a success with the same cookie does not move its date); every other state with the
/// last run that succeeded or the last cookie stored (status 0); for kFirefoxEmpty the runs on
/// the stored cookie while Firefox had none do not count as success.
[[nodiscard]] bool AlreadyTold(const std::vector<RunRecord>& runs, Attention attention);

/// Records in the program's history (StateFolder) that a new cookie was stored: a new cookie
/// starts a new state, and what the person was told of the old one is over. A history that
/// cannot be written costs this alone; the next run says so.
void NoteCookieStored();

}  // namespace qelvo::app
