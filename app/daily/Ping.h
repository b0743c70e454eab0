#pragma once
// The daily run's ping: after each scheduled run the URL the person set with `qelvo --ping` is
// requested, with "/fail" added to its path when the run failed (the convention of the
// cron-monitoring services), so that a monitor outside notices a day without any run at all.
// The URL may hold the monitor's key: it is kept protected (platform/files/PingStore.h) and
// shown masked; no log, history or message ever holds it whole.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::app {

/// The longest a ping may take; the run's status never waits on it longer.
inline constexpr std::chrono::seconds kPingLimit{10};
inline constexpr std::size_t kMaxPingUrlBytes = 2048;

/// Why `url` cannot be a ping URL, in words for the person; "" when it can: http:// or
/// https://, a host (no IPv6 address) with an optional port, then an optional path and query
/// without blanks, control bytes or a fragment ("#"), at most kMaxPingUrlBytes bytes.
[[nodiscard]] std::string PingUrlProblem(std::string_view url);

/// What is requested after a run: `url` itself when the run succeeded; else "/fail" added to
/// its path, before any query ("https://hc.example/abc" -> "https://hc.example/abc/fail",
/// "https://m.example/p/?k=1" -> "https://m.example/p/fail?k=1", "http://m.example" ->
/// "http://m.example/fail").
[[nodiscard]] std::string PingTarget(std::string_view url, bool runSucceeded);

/// `url` as a person may see it: its scheme and host (with port), the rest masked:
/// "https://hc.example/…" ("…" also when there is no path).
[[nodiscard]] std::string MaskedPingUrl(std::string_view url);

/// The last ping's result, kept in the state folder (file "ping-last").
struct PingResult {
    std::chrono::system_clock::time_point when;
    bool runSucceeded = false;  ///< what was reported: success, or failure ("/fail")
    bool reached = false;       ///< the monitor answered with a 2xx status
    std::string detail;         ///< "HTTP 200", or why it was not reached ("timed out")
};

/// The result's one line in "ping-last" (no line break), and back; nullopt for a line that is
/// no result.
[[nodiscard]] std::string PingResultLine(const PingResult& result);
[[nodiscard]] std::optional<PingResult> ParsePingResultLine(std::string_view line);

/// After a scheduled run that ended with exit status `status` (0: success): requests the ping,
/// if one is set, within kPingLimit, and keeps its result. nullopt when no ping is set (or the
/// stored one cannot be read). Never throws; the run's status is never touched.
std::optional<PingResult> PingAfterRun(int status);

/// Forgets the last ping's result (a new URL, or none, makes it stale).
void ForgetLastPing();

/// What `--status` tells of the ping.
struct PingState {
    std::string masked;              ///< MaskedPingUrl of the stored URL; "" when none is set
    std::string problem;             ///< the stored URL cannot be read: why
    std::optional<PingResult> last;  ///< the last ping, when one was made
};
[[nodiscard]] PingState ReadPingState();

/// Seams for tests. Not for the system's code.
namespace testing {
/// The ping's time bound instead of kPingLimit; nullopt restores it.
void SetPingLimit(std::optional<std::chrono::milliseconds> limit);
}  // namespace testing

}  // namespace qelvo::app
