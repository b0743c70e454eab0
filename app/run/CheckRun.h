#pragma once
// The check run behind 检测: fetch the task progress, do the open page-view tasks, report the
// rest, fetch again and report the new activity total, one log line per step.

#include <functional>
#include <memory>
#include <string>

#include "json/JsonDocument.h"
#include "text/Text.h"

namespace qelvo::app {

/// The program's one JSON document: each task-list answer is parsed into it. Constructed at
/// start-up before the window exists, destroyed by the exit clean-up.
extern std::unique_ptr<JsonDocument> ActivityJson;

/// "false", set when the front-end is up (the window-created handler); a task is open when its
/// flag reads as this. Released by the exit clean-up.
extern Text TextFalse;

/// Where a check run's lines go and how it waits after a step. The window's log box is one
/// sink, standard output another: the run, its lines, pauses and requests are the same.
class CheckSink {
  public:
    virtual ~CheckSink() = default;
    /// One line of the run, the message as LogLine takes it (GBK, no ">>> ", no line break).
    virtual void Line(const Text& message) = 0;
    /// The one-second pause after a step; its length comes from PauseDueTime(1000), so the
    /// test hook of ProgressLog.h applies to every sink. False when the run must end instead.
    virtual bool Pause() = 0;
    /// True once the run must end (the window was closed, a stop was asked for): no request,
    /// line or pause follows. Asked after every request and pause.
    [[nodiscard]] virtual bool Ended() const = 0;
    /// Makes one request: `send` sends it and keeps its answer. This default sends on the
    /// calling thread (the request obeys the thread's CancellationScope); the window's sink
    /// sends with the window kept live.
    virtual void Send(const std::function<void()>& send) { send(); }
};

/// How a run ended. The window ignores it; an unattended run makes its exit status of it.
struct CheckOutcome {
    enum class End {
        kDone,           ///< the whole run: every task the program can do was done
        kRefused,        ///< the first answer's "code" was a code other than "2000" with a
                         ///< reason about the login (the failure line; ServiceReason.h)
        kServiceFailed,  ///< the first answer's "code" was a code other than "2000" with any
                         ///< other reason, such as "busy, try later" (the failure line too)
        kNotTaskList,    ///< the first answer was no task list: not JSON (an error page, an
                         ///< empty body) or JSON without a "code" (the failure line too)
        kRequestFailed,  ///< a request failed in the request layer (the run goes on after a
                         ///< page view or the final fetch, and ends at the code test after the
                         ///< first)
        kEnded,          ///< the sink ended the run (Ended) before it was over
    };
    End end = End::kDone;
    /// kRequestFailed: the first request that failed, "POST <url>: " and the request layer's
    /// reason (LastRequestFailure).
    std::string failure;
    /// kRefused, kServiceFailed: the service's reason, the answer's "message" (GBK, unbounded).
    Text reason;
    /// The activity totals the first and the last fetch reported, as the answers gave them
    /// (GBK, unbounded); empty when the run did not get that far.
    Text activityBefore, activityAfter;
};

/// One whole check run with AccountCookie as it stands, reporting to `sink`:
///   "获取任务进度失败！错误原因：" + message          when "code" is not exactly "2000"
///                                                    (the only line; nothing more is asked)
///   "获取任务进度成功，当前活跃度：" + total + "，正在检测任务完成情况"
///   one line per open task (flag exactly TextFalse), with its page views and 1 s pauses
///   "检测完成，当前活跃度：" + the total of a second fetch
/// The weekly visit task makes 30 - N views for N = TextToInt(weekReportPages) >= 0 and 30 for
/// a negative N. Values from the answer appear in the lines through LogValue (cut past 4096
/// bytes). Once the sink has ended the run, after a request or a pause, nothing follows.
[[nodiscard]] CheckOutcome RunCheckWith(CheckSink& sink);

}  // namespace qelvo::app
