// The daily runs of this platform: the stored cookie, the scheduler and the history together.
#include <algorithm>

#include "app/cookie/CookieOrigin.h"
#include "app/cookie/CookieSource.h"
#include "app/daily/DailyRuns.h"
#include "app/daily/History.h"
#include "app/daily/LastRunLog.h"
#include "app/daily/ScheduledCommand.h"
#include "app/run/ExitStatus.h"
#include "app/run/Language.h"
#include "platform/files/CookieStore.h"
#include "platform/program/ProgramPath.h"
#include "platform/scheduler/Scheduler.h"
#include "text/ConvertCharset.h"

namespace qelvo::app {

namespace {

namespace files = platform::files;
namespace scheduler = platform::scheduler;

constexpr std::size_t kShownRuns = 10;

void Join(std::string& to, const std::string& more) {
    if (!more.empty())
        to += (to.empty() ? "" : "; ") + more;
}

DailyChange Failed(int status, std::string error) {
    return {status, std::move(error), {}};
}

class PlatformDailyRuns final : public DailyRuns {
  public:
    DailyState Read() override {
        DailyState state;
        const scheduler::Registration registration = scheduler::QueryDaily();
        if (registration.registered)
            state.time = DailyTime{registration.hour, registration.minute};
        state.nextRun = registration.nextRun;
        Join(state.problem, registration.problem);
        const files::Content cookie = files::LoadCookie();
        state.cookieStored = cookie.done.ok;
        state.cookiePlace = files::CookiePlace();
        if (state.cookieStored)
            state.cookieEnd = LoadCookieEnd();
        state.cookieFrom = LoadCookieOrigin().value_or("");
        if (!cookie.done.ok && !cookie.done.missing)
            Join(state.problem, cookie.done.problem);
        state.lastRunLog = LastRunLogPath(files::StateFolder());
        const History::Runs history = History(files::StateFolder()).Read();
        Join(state.problem, history.problem);
        state.attention =
            JudgeAttention(history.runs, state.cookieEnd, std::chrono::system_clock::now());
        // What keeps every coming run from starting outranks what the last one found.
        if (registration.registered && !registration.program.empty() &&
            !platform::program::IsRunnableProgram(registration.program))
            state.attention = Attention::kScheduleBroken;
        else if (registration.registered && !state.cookieStored)
            state.attention = Attention::kCookieMissing;
        const std::size_t shown = std::min(kShownRuns, history.runs.size());
        state.lastRuns.assign(history.runs.rbegin(),
                              history.runs.rbegin() + static_cast<std::ptrdiff_t>(shown));
        return state;
    }

    DailyChange SetUp(DailyTime time, const std::optional<Text>& cookie) override {
        const files::Content before = files::LoadCookie();
        if (!before.done.ok && !before.done.missing)
            return Failed(kExitDailySetUp,
                          Tr("the stored cookie cannot be read: {1}", before.done.problem));
        std::string bytes;
        std::optional<CookieEnd> end;
        if (cookie) {
            // Stored only what a scheduled run will take back: the cookie itself, whatever
            // form the box or the file gave it in.
            const TakenCookie check = CookieFromBytes(Utf8FromGbk(*cookie).str());
            if (!check.problem.empty())
                // TRANSLATORS: {1} says what is wrong with it, as "is empty".
                return Failed(kExitCookie, Tr("the cookie {1}", check.problem));
            bytes = Utf8FromGbk(check.cookie).str() + "\n";
            end = check.end ? check.end : EndOfReadCookie(*cookie);
        } else if (!before.done.ok) {
            return Failed(kExitCookie, Tr("no cookie is stored: give one with --cookie-file PATH "
                                          "(or - for standard input)"));
        }
        const std::string program = platform::program::RunningProgramPath();
        if (program.empty())
            return Failed(kExitDailySetUp, Tr("the program cannot tell where it is installed"));
        // Before the cookie is stored: without a scheduler nothing may be left behind.
        if (const scheduler::Change can = scheduler::CheckScheduler(); !can.ok)
            return Failed(kExitDailySetUp, Tr("the daily run cannot be set up: {1}", can.problem));
        if (cookie) {
            if (const files::Done stored = files::StoreCookie(bytes); !stored.ok)
                return Failed(kExitDailySetUp,
                              Tr("the cookie cannot be stored: {1}", stored.problem));
        }
        const scheduler::Change registered =
            scheduler::RegisterDaily(time.hour, time.minute, program, ScheduledArguments());
        if (registered.ok) {
            if (cookie) {
                NoteCookieStored();
                // One that cannot be kept costs its line and its notice alone; the old
                // cookie's date must not stay to be told of the new one.
                if (!KeepCookieEnd(end).empty())
                    (void)KeepCookieEnd(std::nullopt);
                // A cookie given by hand is what the runs use from now on; --cookie-from
                // keeps its origin again after this.
                (void)KeepCookieOrigin(std::nullopt);
            }
            return {};
        }
        // All or nothing: the cookie that was there before, or none.
        if (cookie)
            (void)(before.done.ok ? files::StoreCookie(before.bytes) : files::RemoveCookie());
        return Failed(kExitDailySetUp,
                      Tr("the daily run cannot be set up: {1}", registered.problem));
    }

    DailyChange Remove() override {
        std::string problem;
        const bool hadCookie = !files::LoadCookie().done.missing;
        const scheduler::Change removed = scheduler::RemoveDaily();
        Join(problem, removed.problem);
        const files::Done cookie = files::RemoveCookie();
        Join(problem, cookie.problem);
        Join(problem, KeepCookieEnd(std::nullopt));
        Join(problem, KeepCookieOrigin(std::nullopt));
        if (!problem.empty())
            return Failed(kExitDailySetUp, Tr("the daily run cannot be removed: {1}", problem));
        DailyChange change;
        change.done =
            removed.wasRegistered && hadCookie
                ? Tr("Daily run removed, and the stored cookie with it.")
            : removed.wasRegistered ? Tr("Daily run removed; no cookie was stored.")
            : hadCookie
                ? Tr("No daily run was set up; the stored cookie removed.")
                : Tr("Nothing to remove: no daily run was set up, and no cookie was stored.");
        return change;
    }

    bool IsStoredCookie(const Text& cookie) override {
        const TakenCookie kept = StoredCookieSource()->Take();
        return kept.problem.empty() && kept.cookie == CookieFromBox(cookie).cookie;
    }

    std::string ReadFirefoxFromNowOn(const std::string& from) override {
        return KeepCookieOrigin(from);
    }
};

}  // namespace

std::unique_ptr<DailyRuns> SystemDailyRuns() {
    return std::make_unique<PlatformDailyRuns>();
}

}  // namespace qelvo::app
