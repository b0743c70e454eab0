// Sending one message through one channel within its bound, and judging its answer in the
// channel's own dialect.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/notify/ChannelForms.h"
#include "app/run/Language.h"
#include "app/run/ServiceRequests.h"
#include "platform/internet/Cancellation.h"
#include "platform/internet/Mail.h"
#include "web/WebAccess.h"

namespace qelvo::app {

namespace {

namespace net = platform::internet;
using Clock = std::chrono::steady_clock;

std::atomic<std::chrono::milliseconds::rep> g_boundMs{0};

std::chrono::milliseconds ChannelBound() {
    const auto ms = g_boundMs.load();
    return ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(kChannelBound);
}

// Ends the calling thread's requests at `deadline` from a watcher thread, until it is destroyed.
class Deadline {
  public:
    explicit Deadline(Clock::time_point deadline) : scope_(cancellation_) {
        watcher_ = std::thread([this, deadline] {
            std::unique_lock lock(mu_);
            if (!cv_.wait_until(lock, deadline, [this] { return done_; })) {
                cancellation_.Cancel();
                cv_.notify_all();  // a retry's wait ends with it
            }
        });
    }
    ~Deadline() {
        {
            std::lock_guard lock(mu_);
            done_ = true;
        }
        cv_.notify_all();
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    [[nodiscard]] bool Passed() const { return cancellation_.Cancelled(); }
    // Waits `time` unless the deadline comes first; false then.
    bool Sleep(std::chrono::milliseconds time) {
        std::unique_lock lock(mu_);
        return !cv_.wait_for(lock, time, [this] { return cancellation_.Cancelled(); });
    }

  private:
    net::Cancellation cancellation_;
    net::CancellationScope scope_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watcher_;
};

struct Answer {
    bool arrived = false;
    int status = 0;
    std::string headers;
    std::string body;
    std::string failure;  ///< the request layer's reason when nothing arrived
};

int StatusOf(std::string_view headers) {
    // "HTTP/1.1 200 OK"
    const std::size_t space = headers.find(' ');
    int status = 0;
    if (space != std::string_view::npos && space + 4 <= headers.size())
        (void)std::from_chars(headers.data() + space + 1, headers.data() + space + 4, status);
    return status;
}

std::string Base(const PushBase& b) {
    return std::string(b.secure ? "https://" : "http://") + b.host +
           (b.port ? ":" + std::to_string(b.port) : "") + b.prefix;
}

Answer Exchange(const ParsedChannel& channel, const PushRequest& request) {
    Text headers("User-Agent: Qelvo\r\n" + request.headers +
                 "Content-Type: " + request.contentType);
    Text responseHeaders;
    Text cookies;  // given, so the process cookie store stays out
    std::optional<Text> proxy;
    std::optional<bool> socks;
    if (!channel.proxy.empty()) {
        std::string_view p = channel.proxy;
        if (p.starts_with("socks5://") || p.starts_with("socks5h://")) {
            socks = true;
            p.remove_prefix(p.find("://") + 3);
        } else if (p.starts_with("http://")) {
            p.remove_prefix(7);
        }
        proxy = Text(p);
    }
    Bytes body(request.body);
    const Bytes got =
        WebAccess(Text(Base(channel.base) + request.path), 1, std::nullopt, &cookies, nullptr,
                  headers, &responseHeaders, true, &body, proxy, false, std::nullopt, false, socks);
    Answer answer;
    if (const WebFailure failure = LastWebAccessFailure(); failure != WebFailure::kNone) {
        answer.failure = FailureInWords(WebFailureText(failure));
        return answer;
    }
    answer.arrived = true;
    answer.headers = responseHeaders.str();
    answer.status = StatusOf(answer.headers);
    answer.body = got.str();
    return answer;
}

std::string Member(const std::vector<AnswerMember>& members, std::string_view path) {
    for (const AnswerMember& m : members)
        if (m.path == path)
            return m.value;
    return {};
}

PushResult Judge(const ChannelForm& form, const Answer& answer) {
    const std::vector<AnswerMember> members = AnswerMembers(answer.body);
    const bool statusOk = answer.status >= 200 && answer.status < 300;
    const bool ok =
        statusOk && (form.okMember.empty() || Member(members, form.okMember) == form.okValue);
    if (ok)
        return {.ok = true, .code = {}, .message = {}};
    PushResult result{.ok = false, .code = {}, .message = {}};
    if (!form.codeMember.empty())
        result.code = OneLine(Member(members, form.codeMember), 40);
    if (!form.messageMember.empty())
        result.message = OneLine(Member(members, form.messageMember), 200);
    if (result.code.empty())
        result.code = "HTTP " + std::to_string(answer.status);
    // A service without words of its own for the error says it with its body.
    if (result.message.empty())
        result.message = !answer.body.empty() ? OneLine(answer.body, 200)
                         : statusOk           ? Tr("the answer is not this channel's")
                                              : Tr("no reason given");
    return result;
}

// How long a 429 or 5xx answer asks to wait: its retry_after (the body's, in Telegram's
// parameters too, or the header's), 1 s when it names none.
std::optional<std::chrono::seconds> RetryAfter(const Answer& answer) {
    const std::vector<AnswerMember> members = AnswerMembers(answer.body);
    std::string text = Member(members, "parameters.retry_after");
    if (text.empty())
        text = Member(members, "retry_after");
    if (text.empty()) {
        std::string lower = answer.headers;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (const std::size_t at = lower.find("\r\nretry-after:"); at != std::string::npos) {
            const std::size_t start = answer.headers.find_first_not_of(' ', at + 14);
            const std::size_t end = answer.headers.find("\r\n", at + 2);
            if (start != std::string::npos && end != std::string::npos && start < end)
                text = answer.headers.substr(start, end - start);
        }
    }
    if (text.empty())
        return std::chrono::seconds(1);
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 0 ||
        seconds > kLongestRetryWait.count())
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

PushResult SendOne(const ParsedChannel& channel, const PushRequest& request, Deadline& deadline) {
    for (int attempt = 0;; ++attempt) {
        const Answer answer = Exchange(channel, request);
        if (!answer.arrived) {
            if (deadline.Passed())
                return {.ok = false,
                        .code = {},
                        .message = Tr("no answer within the channel's time ({1} s at most)",
                                      std::to_string(kChannelBound.count()))};
            return {.ok = false, .code = {}, .message = answer.failure};
        }
        PushResult result = Judge(*channel.form, answer);
        const bool again = answer.status == 429 || (answer.status >= 500 && answer.status < 600);
        if (result.ok || !again || attempt > 0)
            return result;
        const std::optional<std::chrono::seconds> wait = RetryAfter(answer);
        if (!wait || !deadline.Sleep(*wait))
            return result;
    }
}

// One message over SMTP within what is left of the bound: the server's own code and words when
// it said no.
PushResult SendMailChannel(const ParsedChannel& channel, const PushMessage& message,
                           Clock::time_point deadline, const Deadline& bound) {
    const net::MailServer server{.host = channel.base.host,
                                 .port = channel.base.port,
                                 .security = channel.implicitTls ? net::MailSecurity::kImplicitTls
                                                                 : net::MailSecurity::kStartTls,
                                 .user = channel.user,
                                 .password = channel.password};
    const net::MailMessage mail{.from = channel.from,
                                .to = channel.targets,
                                .subject = message.title,
                                .body = message.body};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const net::MailOutcome outcome =
        net::SendMail(server, mail, std::max(left, std::chrono::milliseconds(1)));
    using Result = net::MailOutcome::Result;
    if (outcome.result == Result::kSent)
        return {.ok = true, .code = {}, .message = {}};
    if (outcome.result == Result::kRefused)
        return {.ok = false,
                .code = std::to_string(outcome.code),
                .message = OneLine(outcome.reply, 200)};
    if (bound.Passed() || outcome.failure == net::Failure::kTimedOut)
        return {.ok = false,
                .code = {},
                .message = Tr("no answer within the channel's time ({1} s at most)",
                              std::to_string(kChannelBound.count()))};
    return {.ok = false, .code = {}, .message = FailureInWords(FailureText(outcome.failure))};
}

}  // namespace

void testing::SetChannelBound(std::chrono::milliseconds bound) {
    g_boundMs = bound.count();
}

PushResult SendPush(const ParsedChannel& channel, const PushMessage& message,
                    std::chrono::steady_clock::time_point deadline) {
    if (Clock::now() >= deadline)
        return {.ok = false, .code = {}, .message = Tr("not tried: the time for sending was up")};
    const Clock::time_point end = std::min(deadline, Clock::now() + ChannelBound());
    Deadline bound(end);
    if (!channel.form->compose)
        return SendMailChannel(channel, message, end, bound);
    const std::vector<PushRequest> requests = channel.form->compose(channel, message);
    PushResult last{.ok = false, .code = {}, .message = Tr("nothing to send")};
    for (const PushRequest& request : requests) {
        if (!request.problem.empty())
            return {.ok = false, .code = {}, .message = request.problem};
        last = SendOne(channel, request, bound);
        if (!last.ok)
            return last;
    }
    return last;
}

}  // namespace qelvo::app
