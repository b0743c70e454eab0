#include "platform/internet/Internet.h"

#include "platform/internet/Answer.h"
#include "platform/internet/CurlLibrary.h"
#include "platform/internet/Global.h"
#include "platform/internet/HeaderLines.h"
#include "platform/internet/HttpText.h"
#include "platform/internet/ProxyText.h"
#include "platform/internet/Redirects.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace qelvo::platform::internet {

using detail::Answer;
using detail::Classify;
using detail::EqualNoCase;
using detail::Global;
using detail::Hop;
using detail::Method;
using detail::ProxyEntries;
using detail::Verdict;

namespace {

const curl::Api& Curl() {
    return curl::Library();
}

thread_local Failure t_lastFailure = Failure::kNone;

// Records why this thread's call into the layer failed (kNone: it did not) and gives `result`.
template <typename Result>
Result Failed(Failure failure, Result result) {
    t_lastFailure = failure;
    return result;
}

template <typename Result>
Result Succeeded(Result result) {
    t_lastFailure = Failure::kNone;
    return result;
}

std::string PercentEncodePath(std::string_view object) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(object.size() + 1);
    if (object.empty() || object.front() != '/') {
        out += '/';
    }
    for (char ch : object) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

// ---- ending a thread's transfers from another ---------------------------------------------

struct Cancellation::State {
    std::mutex mutex;
    bool cancelled = false;
    CURLM* polling = nullptr;  // the transfer in flight on the bound thread, if any
};

namespace {

thread_local Cancellation::State* t_cancellation = nullptr;

// How long a transfer sleeps at most between two looks at its own timers (stall watch); a
// Cancel wakes it at once.
constexpr int kPollSliceMs = 1000;

// Makes one transfer reachable by the thread's Cancellation while it runs.
class CancelWatch {
  public:
    explicit CancelWatch(CURLM* multi) : state_(t_cancellation) {
        if (state_ != nullptr) {
            std::lock_guard lock(state_->mutex);
            state_->polling = multi;
        }
    }
    ~CancelWatch() {
        if (state_ != nullptr) {
            std::lock_guard lock(state_->mutex);
            state_->polling = nullptr;
        }
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    bool Cancelled() const {
        if (state_ == nullptr) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        return state_->cancelled;
    }

  private:
    Cancellation::State* state_;
};

CURLcode FinishedResult(CURLM* multi) {
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    return CURLE_OK;
}

// Runs the transfer of `curl` to its end, sleeping in the library's poll between its steps.
// `*cancelled` tells whether the thread's Cancellation ended it.
CURLcode RunTransfer(CURLM* multi, CURL* curl, bool* cancelled) {
    *cancelled = false;
    if (multi == nullptr || Curl().multi_add_handle(multi, curl) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_FAILED_INIT;
    {
        const CancelWatch watch(multi);
        for (;;) {
            if (watch.Cancelled()) {
                *cancelled = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (Curl().multi_perform(multi, &running) != CURLM_OK) {
                break;
            }
            if (running == 0) {
                result = FinishedResult(multi);
                break;
            }
            Curl().multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
        }
    }
    // Removing an unfinished transfer closes its connection.
    Curl().multi_remove_handle(multi, curl);
    return result;
}

}  // namespace

Cancellation::Cancellation() : state_(std::make_unique<State>()) {}
Cancellation::~Cancellation() = default;

void Cancellation::Cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    if (state_->polling != nullptr) {
        Curl().multi_wakeup(state_->polling);
    }
}

bool Cancellation::Cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

CancellationScope::CancellationScope(Cancellation& cancellation) : outer_(t_cancellation) {
    t_cancellation = cancellation.state_.get();
}

CancellationScope::~CancellationScope() {
    t_cancellation = outer_;
}

// ---- the three objects --------------------------------------------------------------------

struct Session::Settings {
    std::string agent;
    std::optional<ProxyEntries> proxy;  // nullopt = direct
    std::string noProxy;
};

struct Connection::Target {
    std::shared_ptr<const Session::Settings> session;
    std::string host;
    int port = 0;
};

struct Request::State {
    std::shared_ptr<const Connection::Target> target;
    CURL* curl = nullptr;
    CURLM* multi = nullptr;  // one per request, so that redirect hops may reuse a connection
    Method method;
    std::string path;
    long httpVersion = CURL_HTTP_VERSION_1_1;
    std::uint32_t flags = 0;
    std::uint32_t securityFlags = 0;
    bool sent = false;

    curl_slist* connectHeaders = nullptr;  // the lines of a CONNECT to a proxy

    Answer answer;  // of the current hop
    std::size_t readPos = 0;
    bool stalled = false;  // the stall watch ended the transfer

    // Stall watch: the time of the last byte that moved either way.
    std::chrono::steady_clock::time_point lastByte;
    curl_off_t lastUploaded = 0;
    std::chrono::milliseconds stall{0};
    // End of the whole exchange, set by Send for all its hops.
    std::chrono::steady_clock::time_point deadline;

    ~State() {
        Curl().slist_free_all(connectHeaders);
        if (multi != nullptr) {
            Curl().multi_cleanup(multi);
        }
        if (curl != nullptr) {
            Curl().easy_cleanup(curl);
        }
    }

    bool Secure() const { return (flags & kFlagSecure) != 0; }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
        auto* st = static_cast<State*>(self);
        st->lastByte = std::chrono::steady_clock::now();
        // 0 ends the transfer; Classify counts it as complete.
        return st->answer.AddHeaderLine(std::string_view(data, size * n)) ? size * n : 0;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self) {
        auto* st = static_cast<State*>(self);
        st->lastByte = std::chrono::steady_clock::now();
        curl_off_t announced = -1;
        Curl().easy_getinfo(st->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        // 0 ends the transfer at once.
        return st->answer.AddBody(std::string_view(data, size * n), announced) ? size * n : 0;
    }

    // The library's own low-speed check averages over several seconds; this one ends a
    // transfer once no byte has moved for the stall time.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
        auto* st = static_cast<State*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (uploaded != st->lastUploaded) {
            st->lastUploaded = uploaded;
            st->lastByte = now;
        }
        st->stalled = now - st->lastByte > st->stall;
        return st->stalled ? 1 : 0;
    }

    // One transfer of `url` (HTTPS when `secure`): its verdict, and the answer's status code.
    Verdict Perform(const std::string& url, bool secure, const Method& m, curl_slist* headers,
                    std::string_view payload, long* status) {
        StartHop();
        SetTarget(url);
        SetRoute(secure);
        SetMethod(m, payload);
        SetHeaders(headers);
        bool cancelled = false;
        const CURLcode result = RunTransfer(multi, curl, &cancelled);
        *status = 0;
        Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
        const Verdict verdict = Classify(answer.facts(), {result, *status, cancelled, stalled});
        answer.Settle(verdict.failure);
        return verdict;
    }

    // Forgets the previous hop: the library's options and what its answer left here.
    void StartHop() {
        // A new handle, not a reset: a reset handle keeps pointers into the hop before's
        // header list (libcurl 7.88), which an answer opening with a folded line then reads
        // after they are freed. Connections stay in the multi handle's pool either way.
        if (curl != nullptr) {
            Curl().easy_cleanup(curl);
        }
        curl = Curl().easy_init();
        answer = Answer();
        stalled = false;
    }

    // The URL, the protocol rules, the time limits and the certificate checks.
    void SetTarget(const std::string& url) {
        Global& global = Global::Get();
        const Timeouts timeouts = global.timeouts();
        Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
        Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        Curl().easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
        Curl().easy_setopt(curl, CURLOPT_HTTP_VERSION, httpVersion);
        Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                           static_cast<long>(std::max<long long>(1, timeouts.connect.count())));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                           static_cast<long>(std::max<long long>(1, left.count())));
        stall = std::max<std::chrono::milliseconds>(timeouts.stall, std::chrono::seconds(1));
        lastByte = std::chrono::steady_clock::now();
        lastUploaded = 0;
        Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &State::OnProgress);
        Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, this);
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                           static_cast<long>(std::max<long long>(1, timeouts.stall.count())));
        Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        const std::string caFile = global.ca_file();
        if (!caFile.empty()) {
            Curl().easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        }
    }

    // The proxy of the hop's scheme (after a redirect it may not be the first request's) and
    // the process cookie store.
    void SetRoute(bool secure) {
        const Session::Settings& session = *target->session;
        const std::string proxy = session.proxy ? detail::ProxyFor(*session.proxy, secure) : "";
        // "" keeps the proxies named in the environment out, and the environment's bypass list
        // with them: the session's settings are all that count.
        Curl().easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        Curl().easy_setopt(curl, CURLOPT_NOPROXY, session.noProxy.c_str());
        Curl().easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // A CONNECT carries the target and Host alone: none of the request's lines (a Cookie
        // is for the origin, not the proxy), and no Proxy-Connection of the library's.
        if (connectHeaders == nullptr) {
            connectHeaders = Curl().slist_append(nullptr, "Proxy-Connection:");
        }
        Curl().easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        Curl().easy_setopt(curl, CURLOPT_PROXYHEADER, connectHeaders);
        if ((flags & kFlagNoCookies) == 0) {
            Curl().easy_setopt(curl, CURLOPT_SHARE, Global::Get().share());
            Curl().easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // engine on, no file
        }
    }

    // The verb, and the body with its Content-Length where one is sent.
    void SetMethod(const Method& m, std::string_view payload) {
        const bool isPutOrPost = m.verb == "POST" || m.verb == "PUT";
        if (m.verb == "GET") {
            Curl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (m.sendBody && (!payload.empty() || isPutOrPost)) {
            Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                               static_cast<curl_off_t>(payload.size()));
            Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, payload.data());
            if (m.verb != "POST") {
                Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m.verb.c_str());
            }
        } else {
            Curl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m.verb.c_str());
        }
        if (m.verb == "HEAD") {
            if (payload.empty()) {
                // The library's own HEAD: no answer body is awaited.
                Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
                Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "HEAD");
            } else {
                // Its HEAD mode would drop the payload: sent as above, ended by OnHeader.
                answer.StopAtHeaderEnd();
            }
        }
    }

    // The request's header lines, and where the answer's header block and body go.
    void SetHeaders(curl_slist* headers) {
        Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &State::OnHeader);
        Curl().easy_setopt(curl, CURLOPT_HEADERDATA, this);
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &State::OnBody);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, this);
    }
};

Session::Session(std::shared_ptr<const Settings> settings) : settings_(std::move(settings)) {}
Session::~Session() = default;

std::unique_ptr<Session> Session::Open(std::string_view agent, AccessType access,
                                       std::string_view proxy, std::string_view bypass) {
    if (!Global::Get().ok()) {
        return Failed(Failure::kOther, nullptr);
    }
    auto settings = std::make_shared<Settings>();
    settings->agent = std::string(agent);
    if (access == AccessType::kProxy) {
        settings->proxy = detail::ParseProxyText(proxy);
        if (!settings->proxy) {
            return Failed(Failure::kInvalidRequest, nullptr);
        }
        settings->noProxy = detail::NoProxyList(bypass);
    } else if (access != AccessType::kDirect) {
        return Failed(Failure::kInvalidRequest, nullptr);
    }
    return Succeeded(std::unique_ptr<Session>(new Session(std::move(settings))));
}

const std::string& Session::Agent() const {
    return settings_->agent;
}

std::unique_ptr<Connection> Session::Connect(std::string_view host, int port) {
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar) || port < 0 ||
        port > 65535) {
        return Failed(Failure::kInvalidRequest, nullptr);
    }
    auto target = std::make_shared<Connection::Target>();
    target->session = settings_;
    target->host = std::string(host);
    target->port = port;
    return Succeeded(std::unique_ptr<Connection>(new Connection(std::move(target))));
}

Connection::Connection(std::shared_ptr<const Target> target) : target_(std::move(target)) {}
Connection::~Connection() = default;

std::unique_ptr<Request> Connection::OpenRequest(std::string_view verb, std::string_view objectName,
                                                 std::string_view version, std::uint32_t flags) {
    if (!detail::IsToken(verb)) {
        return Failed(Failure::kInvalidRequest, nullptr);
    }
    auto state = std::make_unique<Request::State>();
    state->curl = Curl().easy_init();
    state->multi = Curl().multi_init();
    if (state->curl == nullptr || state->multi == nullptr) {
        return Failed(Failure::kOther, nullptr);
    }
    state->target = target_;
    state->method = detail::InitialMethod(verb);
    const auto hash = objectName.find('#');
    state->path = PercentEncodePath(objectName.substr(0, hash));
    state->httpVersion = version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
    state->flags = flags;
    return Succeeded(std::unique_ptr<Request>(new Request(std::move(state))));
}

Request::Request(std::unique_ptr<State> state) : state_(std::move(state)) {}
Request::~Request() = default;

bool Request::SetSecurityFlags(std::uint32_t flags) {
    constexpr std::uint32_t kKnown = kSecurityIgnoreRedirectToHttps | kSecurityIgnoreRedirectToHttp;
    state_->securityFlags = flags & kKnown;
    return (flags & ~kKnown) == 0;
}

namespace {

// The client library's list of header lines for one hop: `lines` as they go on the wire, then
// an empty "Name:" for each line of its own it must leave out.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { Curl().slist_free_all(list); }

    bool Compose(const std::vector<std::string>& lines, const std::vector<std::string>& suppress) {
        for (const std::string& line : lines) {
            // The library drops "Name:" with nothing after it; "Name;" sends "Name:".
            const auto colon = line.find(':');
            const bool empty = detail::TrimBlanks(std::string_view(line).substr(colon + 1)).empty();
            if (!Add(empty ? line.substr(0, colon) + ";" : line)) {
                return false;
            }
        }
        for (const std::string& name : suppress) {
            if (!Add(name + ":")) {
                return false;
            }
        }
        return true;
    }

  private:
    bool Add(const std::string& line) {
        curl_slist* next = Curl().slist_append(list, line.c_str());
        if (next == nullptr) {
            return false;
        }
        list = next;
        return true;
    }
};

}  // namespace

bool Request::Send(std::string_view headers, std::string_view body) {
    State& st = *state_;
    if (st.sent) {
        return Failed(Failure::kInvalidRequest, false);
    }
    st.sent = true;
    st.deadline = std::chrono::steady_clock::now() + Global::Get().timeouts().total;

    std::vector<std::string> lines = detail::WireHeaderLines(headers, st.target->session->agent);
    const std::vector<std::string> suppress = detail::LibraryLinesToSuppress(lines);

    const Connection::Target& target = *st.target;
    const int port = target.port != 0 ? target.port : (st.Secure() ? 443 : 80);
    Hop hop{.url = std::string(st.Secure() ? "https://" : "http://") + target.host + ":" +
                   std::to_string(port) + st.path,
            .host = target.host,
            .secure = st.Secure()};
    Method method = st.method;

    for (int redirects = 0;; ++redirects) {
        HeaderList list;
        if (!list.Compose(lines, suppress)) {
            return Failed(Failure::kOther, false);
        }
        long status = 0;
        const Verdict verdict = st.Perform(hop.url, hop.secure, method, list.list,
                                           method.sendBody ? body : std::string_view(), &status);
        if (verdict.failure != Failure::kNone) {
            return Failed(verdict.failure, false);
        }
        if (!verdict.whole || !detail::IsRedirectStatus(status) ||
            (st.flags & kFlagNoAutoRedirect) != 0 || redirects >= kMaxRedirects) {
            return Succeeded(true);
        }
        // Read from the header block: a transfer ended at its end (HEAD with a body) leaves
        // the library no redirect target of its own.
        std::optional<Hop> next = detail::NextHop(hop, st.answer.headerBlock(), st.securityFlags);
        if (!next) {
            return Succeeded(true);
        }
        if (detail::DropsCredentials(hop, *next)) {
            lines = detail::WithoutCredentials(lines);  // from then on
        }
        hop = std::move(*next);
        method = detail::MethodAfterRedirect(method, status);
    }
}

std::size_t Request::Read(char* buffer, std::size_t size) {
    State& st = *state_;
    const std::string& body = st.answer.body();
    const std::size_t n = std::min(size, body.size() - st.readPos);
    std::copy_n(body.data() + st.readPos, n, buffer);
    st.readPos += n;
    return n;
}

std::string Request::TakeBody() {
    State& st = *state_;
    std::string rest = std::move(st.answer.body());
    rest.erase(0, st.readPos);
    st.answer.body().clear();
    st.readPos = 0;
    return rest;
}

Failure LastFailure() {
    return t_lastFailure;
}

const std::string& Request::RawHeaders() const {
    return state_->answer.headerBlock();
}

}  // namespace qelvo::platform::internet
