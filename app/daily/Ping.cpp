#include "app/daily/Ping.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/daily/History.h"
#include "app/run/Addresses.h"
#include "app/run/Language.h"
#include "app/run/ServiceRequests.h"
#include "platform/files/PingStore.h"
#include "platform/files/PrivateFiles.h"
#include "platform/internet/Cancellation.h"
#include "web/WebAccess.h"

namespace qelvo::app {

namespace files = platform::files;

namespace {

constexpr std::string_view kFailSuffix = "fail";
constexpr std::string_view kSucceeded = "success";
constexpr std::string_view kFailed = "failure";
constexpr std::string_view kReached = "reached";
constexpr std::string_view kMissed = "missed";
// A result line is short; anything larger in the file is not ours.
constexpr std::size_t kMaxResultFileBytes = 4096;
constexpr std::size_t kMaxDetailBytes = 120;

std::optional<std::chrono::milliseconds> g_limit;

// Where the path begins: the first "/" after "scheme://" (the end when there is none).
std::size_t PathStart(std::string_view url) {
    const auto scheme = url.find("://");
    const std::size_t from = scheme == std::string_view::npos ? 0 : scheme + 3;
    const auto slash = url.find('/', from);
    return slash == std::string_view::npos ? url.size() : slash;
}

std::string ResultFile() {
    const std::string folder = files::StateFolder();
    return folder.empty() ? std::string() : folder + "/ping-last";
}

// The status code of a raw header block's status line ("HTTP/1.1 204 No Content"); 0 for none.
int StatusCode(std::string_view head) {
    const auto space = head.find(' ');
    if (!head.starts_with("HTTP/") || space == std::string_view::npos || head.size() < space + 4)
        return 0;
    int code = 0;
    for (char c : head.substr(space + 1, 3)) {
        if (c < '0' || c > '9')
            return 0;
        code = code * 10 + (c - '0');
    }
    return code;
}

// One GET of `url` within `limit`, its status code; 0 and `failure` when no answer came.
int Request(const std::string& url, std::chrono::milliseconds limit, std::string& failure) {
    platform::internet::Cancellation cancellation;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    // A monitor that never answers costs the limit, not the internet layer's minute.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, limit, [&] { return finished; }))
            cancellation.Cancel();
    });
    Text noCookies;  // the process's cookies are the service's, none of the monitor's
    Text head;
    {
        const platform::internet::CancellationScope scope(cancellation);
        (void)WebAccess(Text(url), 0, std::nullopt, &noCookies, nullptr, std::nullopt, &head,
                        std::nullopt, nullptr, std::nullopt, false, false);
    }
    const WebFailure why = LastWebAccessFailure();
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_all();
    watchdog.join();
    if (why == WebFailure::kCancelled) {
        failure = Tr("no answer within {1} s",
                     std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()));
        return 0;
    }
    if (why != WebFailure::kNone) {
        failure = FailureInWords(WebFailureText(why));
        return 0;
    }
    return StatusCode(head.view());
}

}  // namespace

std::string PingUrlProblem(std::string_view url) {
    const std::string given =
        Tr("not a ping URL (http[s]://host[:port]/path, no blanks, as the monitor gives it)");
    if (url.size() > kMaxPingUrlBytes)
        return Tr("the ping URL is longer than {1} bytes", std::to_string(kMaxPingUrlBytes));
    const std::size_t path = PathStart(url);
    if (!ServiceBaseProblem(url.substr(0, path)).empty())
        return given;
    const std::string_view rest = url.substr(path);
    if (std::any_of(rest.begin(), rest.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= ' ' || byte == 0x7F || c == '#';
        }))
        return given;
    return {};
}

std::string PingTarget(std::string_view url, bool runSucceeded) {
    if (runSucceeded)
        return std::string(url);
    const std::size_t path = PathStart(url);
    const std::size_t query = std::min(url.find('?', path), url.size());
    std::string target(url.substr(0, query));
    if (!target.ends_with('/') || query == path)
        target += '/';
    target += kFailSuffix;
    target += url.substr(query);
    return target;
}

std::string MaskedPingUrl(std::string_view url) {
    return std::string(url.substr(0, PathStart(url))) + "/\xE2\x80\xA6";  // "…"
}

std::string PingResultLine(const PingResult& result) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(result.when.time_since_epoch()).count();
    return std::to_string(seconds) + "\t" +
           std::string(result.runSucceeded ? kSucceeded : kFailed) + "\t" +
           std::string(result.reached ? kReached : kMissed) + "\t" +
           Sanitised(result.detail, kMaxDetailBytes);
}

std::optional<PingResult> ParsePingResultLine(std::string_view line) {
    std::string_view fields[4];
    for (int i = 0; i < 3; ++i) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[3] = line;
    if (fields[0].empty() || fields[0].size() > 12 ||
        !std::all_of(fields[0].begin(), fields[0].end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if ((fields[1] != kSucceeded && fields[1] != kFailed) ||
        (fields[2] != kReached && fields[2] != kMissed))
        return std::nullopt;
    PingResult result;
    result.when = std::chrono::system_clock::time_point(
        std::chrono::seconds(std::stoll(std::string(fields[0]))));
    result.runSucceeded = fields[1] == kSucceeded;
    result.reached = fields[2] == kReached;
    result.detail = Sanitised(fields[3], kMaxDetailBytes);
    return result;
}

std::optional<PingResult> PingAfterRun(int status) {
    const files::Content stored = files::LoadProtected(files::kPingFile);
    if (!stored.done.ok)
        return std::nullopt;
    std::string_view url = stored.bytes;
    while (url.ends_with('\n') || url.ends_with('\r'))
        url.remove_suffix(1);
    PingResult result;
    result.when = std::chrono::system_clock::now();
    result.runSucceeded = status == 0;
    if (!PingUrlProblem(url).empty()) {
        result.detail = Tr("the stored ping URL is unusable; set it again with qelvo --ping");
    } else {
        std::string failure;
        const int code =
            Request(PingTarget(url, result.runSucceeded), g_limit.value_or(kPingLimit), failure);
        result.reached = code >= 200 && code < 300;
        result.detail = code != 0 ? "HTTP " + std::to_string(code) : failure;
    }
    if (const std::string file = ResultFile();
        !file.empty() && files::MakePrivateFolder(files::StateFolder()).ok)
        (void)files::ReplaceContent(file, PingResultLine(result) + "\n");
    return result;
}

void ForgetLastPing() {
    if (const std::string file = ResultFile(); !file.empty())
        (void)files::RemoveFile(file);
}

PingState ReadPingState() {
    PingState state;
    const files::Content stored = files::LoadProtected(files::kPingFile);
    if (!stored.done.ok) {
        if (!stored.done.missing)
            state.problem = stored.done.problem;
        return state;
    }
    std::string_view url = stored.bytes;
    while (url.ends_with('\n') || url.ends_with('\r'))
        url.remove_suffix(1);
    state.masked = MaskedPingUrl(url);
    if (const std::string file = ResultFile(); !file.empty()) {
        const files::Content last = files::ReadOwnFile(file, kMaxResultFileBytes);
        std::string_view line = last.bytes;
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        if (last.done.ok)
            state.last = ParsePingResultLine(line);
    }
    return state;
}

namespace testing {
void SetPingLimit(std::optional<std::chrono::milliseconds> limit) {
    g_limit = limit;
}
}  // namespace testing

}  // namespace qelvo::app
