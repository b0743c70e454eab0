// The layer's three objects and the exchange of a request: its hops, each one transfer whose
// verdict (Answer.h) decides whether it is the answer, a redirect to follow, or a failure.
//
// On the wire a request carries exactly the header lines given to Send (after the clean-up
// described there), plus Host and, when a body is sent, Content-Length. It carries exactly one
// User-Agent line: the first of the lines, or else, put first, the session's agent up to its
// first control byte ("User-Agent:" when that leaves nothing). The layer adds no Accept,
// Expect, Content-Type, Proxy-Connection or Transfer-Encoding of its own.
// Through an HTTP proxy an HTTPS request goes in a tunnel whose CONNECT carries the target and
// Host alone.
//
// Server certificates and host names are always validated (system trust store, plus the CA
// file of SetCaFile); a failed validation fails the request before any HTTP byte is sent.
//
// A call that fails (nullptr, false) leaves its reason for LastFailure: the caller's own
// arguments, the connection, the certificate, a time limit, a cap, the answer's form, a cancel.
#include "platform/internet/Internet.h"

#include "platform/internet/Answer.h"
#include "platform/internet/CurlLibrary.h"
#include "platform/internet/CurlOptions.h"
#include "platform/internet/Global.h"
#include "platform/internet/HeaderLines.h"
#include "platform/internet/HttpText.h"
#include "platform/internet/ProxyText.h"
#include "platform/internet/Redirects.h"
#include "platform/internet/Transfer.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace qelvo::platform::internet {

using detail::Answer;
using detail::Classify;
using detail::Global;
using detail::HeaderList;
using detail::Hop;
using detail::Method;
using detail::ProxyEntries;
using detail::RunTransfer;
using detail::SetHeaders;
using detail::SetMethod;
using detail::SetRoute;
using detail::SetTarget;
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

}  // namespace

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
    bool http10 = false;
    std::uint32_t flags = 0;
    std::uint32_t securityFlags = 0;
    bool sent = false;

    // The lines of a CONNECT to a proxy: no Proxy-Connection of the library's.
    HeaderList connectHeaders;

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
        Global& global = Global::Get();
        const Timeouts timeouts = global.timeouts();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        SetTarget(curl, url, http10, timeouts, left, global.ca_file());
        // The proxy of the hop's scheme: after a redirect it may not be the first request's.
        const Session::Settings& session = *target->session;
        const std::string proxy = session.proxy ? detail::ProxyFor(*session.proxy, secure) : "";
        SetRoute(curl, proxy, session.noProxy, connectHeaders.get(),
                 (flags & kFlagNoCookies) == 0 ? global.share() : nullptr);
        if (SetMethod(curl, m, payload)) {
            answer.StopAtHeaderEnd();
        }
        SetHeaders(curl, headers, {&State::OnHeader, &State::OnBody, &State::OnProgress, this});
        stall = std::max<std::chrono::milliseconds>(timeouts.stall, std::chrono::seconds(1));
        lastByte = std::chrono::steady_clock::now();
        lastUploaded = 0;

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
    state->path = detail::EncodePath(objectName.substr(0, hash));
    state->http10 = version == "HTTP/1.0";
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

bool Request::Send(std::string_view headers, std::string_view body) {
    State& st = *state_;
    if (st.sent) {
        return Failed(Failure::kInvalidRequest, false);
    }
    st.sent = true;
    st.deadline = std::chrono::steady_clock::now() + Global::Get().timeouts().total;

    std::vector<std::string> lines = detail::WireHeaderLines(headers, st.target->session->agent);
    const std::vector<std::string> suppress = detail::LibraryLinesToSuppress(lines);
    if (!st.connectHeaders.Compose({}, {"Proxy-Connection"})) {
        return Failed(Failure::kOther, false);
    }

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
        const Verdict verdict = st.Perform(hop.url, hop.secure, method, list.get(),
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
