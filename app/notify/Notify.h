#pragma once
// Push channels for the daily run's notices: each one URL (keys inside), kept in one protected
// list beside the stored cookie, sent to within a bound, its own answer judged in its own
// dialect. The forms: ChannelForms.h's table. Never a URL in a log, the history or an
// argument: what a person sees of one is MaskedUrl.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::app {

/// One configured channel.
struct ChannelEntry {
    std::string url;        ///< as added, keys and all
    bool everyRun = false;  ///< also gets every scheduled run's result, not only notices
    bool operator==(const ChannelEntry&) const = default;
};

/// What a channel URL says, or why it says nothing usable.
struct ParsedChannel;
struct ChannelCheck {
    std::shared_ptr<const ParsedChannel> channel;  ///< null when `problem` is said
    std::string problem;                           ///< English through Tr, names no key
};
[[nodiscard]] ChannelCheck ParseChannelUrl(std::string_view url);

/// `url` with every key masked (user, password, path parts, query values), for a person:
/// "wecombot://ab…89". Never fails: a URL of no known form is masked whole.
[[nodiscard]] std::string MaskedUrl(std::string_view url);

/// The channel list as kept (ChannelStore.h). `problem` for a list that cannot be read, is
/// damaged or not ours; none kept is an empty list.
struct ChannelList {
    std::vector<ChannelEntry> entries;
    std::string problem;
    std::string place;  ///< where it is kept, for the person
};
[[nodiscard]] ChannelList LoadChannelList();
/// Keeps `entries` (none: removes the file). Returns the problem, "" when kept.
[[nodiscard]] std::string StoreChannelList(const std::vector<ChannelEntry>& entries);
/// The list file's bytes and back; ParseChannelBytes sets `problem` for damage.
[[nodiscard]] std::string ChannelBytes(const std::vector<ChannelEntry>& entries);
[[nodiscard]] ChannelList ParseChannelBytes(std::string_view bytes, std::string_view place = {});

/// One message: a title and its text, UTF-8.
struct PushMessage {
    std::string title;
    std::string body;
};

/// How a sending ended for one channel. `code` and `message` are the channel's own words when
/// it answered with an error ("93000", "invalid webhook url"), else the HTTP status or the
/// request layer's reason; never a key.
struct PushResult {
    bool ok = false;
    std::string code;
    std::string message;
};

/// The bounds of sending: each channel, retry included, and one sending through them all.
inline constexpr std::chrono::seconds kChannelBound{10};
inline constexpr std::chrono::seconds kSendingBound{30};
/// The longest retry_after a 429 or 5xx answer may ask for and still be retried once.
inline constexpr std::chrono::seconds kLongestRetryWait{5};

/// Sends `message` through `channel` until `deadline` (and at most kChannelBound): one retry
/// for a 429 or 5xx answer, after its retry_after when that is short. Never throws; a hang,
/// an endless answer or redirect, TLS to a plain port end as a failed result.
[[nodiscard]] PushResult SendPush(const ParsedChannel& channel, const PushMessage& message,
                                  std::chrono::steady_clock::time_point deadline);

/// How a sending ended, in the person's words: "sent", "failed: 93000 invalid webhook url".
[[nodiscard]] std::string PushResultWords(const PushResult& result);

/// The test message through every channel of `entries` at once, each within its own bound,
/// all within kSendingBound; recorded as "test" (RecordSent). One result a channel, in order.
[[nodiscard]] std::vector<PushResult> SendTestMessage(const std::vector<ChannelEntry>& entries);

/// Seams for tests. Not for the system's code.
namespace testing {
/// Each channel's bound in place of kChannelBound; zero: kChannelBound again.
void SetChannelBound(std::chrono::milliseconds bound);
}  // namespace testing

/// What was last sent through each channel, in the user's state folder (file "channels-sent"),
/// by its place in the list and MaskedUrl (two channels may mask alike): when, what (a notice's
/// name, "test", "run-result") and how it ended.
struct ChannelSent {
    std::size_t index = 0;  ///< 1 for the list's first
    std::string masked;
    std::int64_t when = 0;  ///< seconds since 1970, UTC
    std::string what;
    PushResult result;
};
void RecordSent(const std::vector<ChannelSent>& sent);
[[nodiscard]] std::vector<ChannelSent> LastSent();

}  // namespace qelvo::app
