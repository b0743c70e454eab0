#include "app/run/CheckRun.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/run/Addresses.h"
#include "app/run/ProgressLog.h"
#include "app/run/ServiceReason.h"
#include "app/run/ServiceRequests.h"
#include "web/TextOps.h"

namespace qelvo::app {

std::unique_ptr<JsonDocument> ActivityJson;
Text TextFalse;

namespace {

// What a run reads from the first answer.
struct Progress {
    Text code, message;
    Text dailyApplication, dailyReport1, dailyReport2, dailyReport3;
    Text weekLogin, weekReport30, weekTask30, weekTaskAll;
    Text loginDays, weekReportPages, dayTaskCount, totalActivePoint;
};

// Where each field of Progress stands in the answer, in the order they are read: the outcome
// first, so that a refusal's message never waits behind a field a hostile answer made slow.
constexpr std::pair<Text Progress::*, const char*> kProgressFields[] = {
    {&Progress::code, "code"},
    {&Progress::message, "message"},
    {&Progress::dailyApplication, "data.dailyApplication"},
    {&Progress::dailyReport1, "data.dailyReport1"},
    {&Progress::dailyReport2, "data.dailyReport2"},
    {&Progress::dailyReport3, "data.dailyReport3"},
    {&Progress::weekLogin, "data.weekLogin"},
    {&Progress::weekReport30, "data.weekReport30"},
    {&Progress::weekTask30, "data.weekTask30"},
    {&Progress::weekTaskAll, "data.weekTaskAll"},
    {&Progress::loginDays, "data.loginDays"},
    {&Progress::weekReportPages, "data.weekReportPages"},
    {&Progress::dayTaskCount, "data.dayTaskCount"},
    {&Progress::totalActivePoint, "data.totalActivePoint"},
};

// One run's reporting, waiting and outcome.
class Run {
  public:
    explicit Run(CheckSink& sink) : sink_(sink) {}

    // Fetches the task list into the document and reads `paths` from it, with the parse in
    // one request to the engine. False when the run must end: the sink ended it, meanwhile or
    // after the parse.
    bool Fetch(const std::vector<Text>& paths, std::vector<Text>& texts) {
        Text answer;
        sink_.Send([&answer] { answer = FetchTaskList(); });
        if (sink_.Ended())
            return false;
        Note("POST ", TaskListUrl());
        parsed_ = ActivityJson && ActivityJson->ParseAndGetTexts(answer, paths, texts);
        texts.resize(paths.size());
        return !sink_.Ended();
    }

    bool FetchProgress(Progress& p) {
        std::vector<Text> paths;
        for (const auto& [field, path] : kProgressFields)
            paths.emplace_back(path);
        std::vector<Text> texts;
        if (!Fetch(paths, texts))
            return false;
        for (std::size_t i = 0; i < paths.size(); ++i)
            p.*kProgressFields[i].first = std::move(texts[i]);
        return true;
    }

    bool View() {
        sink_.Send([] { (void)VisitPage(); });
        if (sink_.Ended())
            return false;
        Note("GET ", PageViewUrl());
        return true;
    }

    bool Pause() { return sink_.Pause() && !sink_.Ended(); }

    void Line(const Text& message) { sink_.Line(message); }

    [[nodiscard]] bool AnyFailed() const { return failed_ > 0; }
    // The last fetched answer was parsed as JSON.
    [[nodiscard]] bool Parsed() const { return parsed_; }

    CheckOutcome Outcome(CheckOutcome::End end) {
        if (end == CheckOutcome::End::kDone && failed_ > 0)
            end = CheckOutcome::End::kRequestFailed;
        outcome_.end = end;
        outcome_.failure = end == CheckOutcome::End::kRequestFailed ? failure_ : std::string();
        return outcome_;
    }
    void Reason(const Text& reason) { outcome_.reason = reason; }
    // The totals the run saw, for whoever keeps a record of it.
    void Totals(const Text* before, const Text* after) {
        if (before)
            outcome_.activityBefore = *before;
        if (after)
            outcome_.activityAfter = *after;
    }

  private:
    // A request failed when the request layer gave up on it (no answer, or one it refused);
    // an answer the service sent, even an empty one, is the service's word.
    void Note(const char* method, const Text& url) {
        const std::string reason = LastRequestFailure();
        if (reason.empty() || failed_++ > 0)
            return;
        failure_ = method + url.str() + ": " + reason;
    }

    CheckSink& sink_;
    int failed_ = 0;
    bool parsed_ = false;
    std::string failure_;
    CheckOutcome outcome_;
};

// The weekly visit task's views: 30 - N, and never more than 30 (a negative N would
// otherwise ask for up to 2^31 views).
int WeeklyVisits(const Text& weekReportPages) {
    const int done = TextToInt(weekReportPages);
    return done < 0 ? 30 : std::max(0, 30 - done);
}

bool IsOpen(const Text& flag) {
    return flag == TextFalse;
}

// Tasks 1 to 5 all view the same page; the daily ones pause once after their views, the
// weekly visit task after every view. Returns false when the run must end.
bool RunTasks(Run& run, const Progress& p) {
    struct DailyVisit {
        const Text& flag;
        const char8_t* line;
        int views;
    };
    const DailyVisit daily[] = {
        {p.dailyApplication, u8"【访问1次应用管理页】未完成，正在访问。", 1},
        {p.dailyReport1, u8"【访问报表页1次】未完成，正在访问。", 1},
        {p.dailyReport2, u8"【访问报表页3次】未完成，正在访问。", 2},
        {p.dailyReport3, u8"【访问报表页5次】未完成，正在访问。", 2},
    };
    for (const DailyVisit& task : daily) {
        if (!IsOpen(task.flag))
            continue;
        run.Line(GbkText(task.line));
        for (int i = 0; i < task.views; ++i)
            if (!run.View())
                return false;
        if (!run.Pause())
            return false;
    }

    if (IsOpen(p.weekReport30)) {
        run.Line(GbkText(u8"【累计访问报表页30次】未完成，本周完成") + LogValue(p.weekReportPages) +
                 GbkText(u8"次，开始访问。"));
        for (int i = WeeklyVisits(p.weekReportPages); i > 0; --i) {
            if (!run.View() || !run.Pause())
                return false;
        }
    }

    const Text weekly[][2] = {
        {p.weekLogin,
         GbkText(u8"【累计登录5天】未完成，本周登录") + LogValue(p.loginDays) + GbkText(u8"天。")},
        {p.weekTask30, GbkText(u8"【完成30个每日任务】未完成，本周完成") +
                           LogValue(p.dayTaskCount) + GbkText(u8"次。")},
        {p.weekTaskAll, GbkText(u8"【完成全部周任务】未完成。")},
    };
    for (const auto& [flag, line] : weekly) {
        if (!IsOpen(flag))
            continue;
        run.Line(line);
        if (!run.Pause())
            return false;
    }
    return true;
}

}  // namespace

CheckOutcome RunCheckWith(CheckSink& sink) {
    using End = CheckOutcome::End;
    Run run(sink);
    Progress p;
    if (!run.FetchProgress(p))
        return run.Outcome(End::kEnded);
    if (p.code != Text("2000")) {
        run.Line(GbkText(u8"获取任务进度失败！错误原因：") + LogValue(p.message));
        if (run.AnyFailed())
            return run.Outcome(End::kRequestFailed);
        // An error page, an empty body or JSON without a code is the service failing, and says
        // nothing about the cookie; so does a failure code whose reason is not the login.
        if (!run.Parsed() || p.code.empty())
            return run.Outcome(End::kNotTaskList);
        run.Reason(p.message);
        return run.Outcome(IsAboutLogin(p.message) ? End::kRefused : End::kServiceFailed);
    }
    run.Totals(&p.totalActivePoint, nullptr);
    run.Line(GbkText(u8"获取任务进度成功，当前活跃度：") + LogValue(p.totalActivePoint) +
             GbkText(u8"，正在检测任务完成情况"));

    if (!RunTasks(run, p))
        return run.Outcome(End::kEnded);

    std::vector<Text> total;
    if (!run.Fetch({Text("data.totalActivePoint")}, total))
        return run.Outcome(End::kEnded);
    run.Line(GbkText(u8"检测完成，当前活跃度：") + LogValue(total[0]));
    run.Totals(nullptr, &total[0]);
    return run.Outcome(End::kDone);
}

}  // namespace qelvo::app
