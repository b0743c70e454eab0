#include "platform/internet/Internet.h"

#include "platform/internet/CurlLibrary.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace qelvo::platform::internet {

namespace {

// ---- process-wide state -------------------------------------------------------------------

const curl::Api& Curl() {
    return curl::Library();
}

// libcurl's global state plus the one cookie store of the process. The store lives in a share
// so that every request without kFlagNoCookies sees the cookies of the earlier ones; it never
// touches a file.
class Global {
  public:
    static Global& Get() {
        static Global global;
        return global;
    }

    bool ok() const { return ok_; }
    CURLSH* share() const { return share_; }

    Timeouts timeouts() {
        std::lock_guard lock(settings_);
        return timeouts_;
    }
    void set_timeouts(const Timeouts& t) {
        std::lock_guard lock(settings_);
        timeouts_ = t;
    }
    std::string ca_file() {
        std::lock_guard lock(settings_);
        return ca_file_;
    }
    void set_ca_file(std::string path) {
        std::lock_guard lock(settings_);
        ca_file_ = std::move(path);
    }

  private:
    Global() {
        initialized_ = Curl().global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!initialized_) {
            return;
        }
        share_ = Curl().share_init();
        if (share_ != nullptr) {
            Curl().share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
            Curl().share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
            Curl().share_setopt(share_, CURLSHOPT_USERDATA, this);
            Curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
        ok_ = share_ != nullptr;
    }
    ~Global() {
        if (share_ != nullptr) {
            Curl().share_cleanup(share_);
        }
        if (initialized_) {
            Curl().global_cleanup();
        }
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Global*>(self)->locks_[Slot(data)].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Global*>(self)->locks_[Slot(data)].unlock();
    }
    static std::size_t Slot(curl_lock_data data) {
        return std::min<std::size_t>(static_cast<std::size_t>(data), kLockSlots - 1);
    }

    static constexpr std::size_t kLockSlots = CURL_LOCK_DATA_LAST + 1;
    bool initialized_ = false;
    bool ok_ = false;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, kLockSlots> locks_;
    std::mutex settings_;
    Timeouts timeouts_;
    std::string ca_file_;
};

// ---- small text helpers -------------------------------------------------------------------

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// RFC 9110 token characters: what a header name and a method may consist of.
bool IsTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsTokenChar(c); });
}

bool IsHostChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '_';
}

// Splits at CR LF, CR or LF: a lone CR or LF inside a line must not reach the wire either.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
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

// ---- proxy text ---------------------------------------------------------------------------

struct ProxyEntries {
    std::string http;   // proxy URL for plain HTTP, "" = none
    std::string https;  // for HTTPS
    std::string bare;   // for both
    std::string socks;  // socks5h:// URL for both
};

std::string WithPort(std::string_view hostPort, std::string_view defaultPort) {
    std::string s(hostPort);
    if (s.find(':') == std::string::npos) {
        s += ':';
        s += defaultPort;
    }
    return s;
}

std::optional<ProxyEntries> ParseProxy(std::string_view text) {
    ProxyEntries entries;
    bool any = false;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ';' || text[i] == '\t')) {
            ++i;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != ';' && text[end] != '\t') {
            ++end;
        }
        std::string_view entry = text.substr(i, end - i);
        i = end;
        if (entry.empty()) {
            continue;
        }
        std::string_view scheme;
        if (const auto eq = entry.find('='); eq != std::string_view::npos) {
            scheme = entry.substr(0, eq);
            entry.remove_prefix(eq + 1);
        }
        if (entry.empty() || !std::all_of(entry.begin(), entry.end(),
                                          [](char c) { return IsHostChar(c) || c == ':'; })) {
            continue;
        }
        if (scheme.empty()) {
            entries.bare = "http://" + WithPort(entry, "80");
        } else if (EqualNoCase(scheme, "http")) {
            entries.http = "http://" + WithPort(entry, "80");
        } else if (EqualNoCase(scheme, "https")) {
            entries.https = "http://" + WithPort(entry, "80");
        } else if (EqualNoCase(scheme, "socks")) {
            entries.socks = "socks5h://" + WithPort(entry, "1080");
        } else {
            continue;
        }
        any = true;
    }
    if (!any) {
        return std::nullopt;
    }
    return entries;
}

std::string NoProxyList(std::string_view bypass) {
    std::string list;
    for (char c : bypass) {
        list += (c == ';' || c == ' ' || c == '\t') ? ',' : c;
    }
    return list;
}

// ---- one redirect hop's method --------------------------------------------------------------

struct Method {
    std::string verb;
    bool sendBody;
};

Method InitialMethod(std::string_view verb) {
    return {std::string(verb), verb != "GET"};
}

Method MethodAfterRedirect(const Method& m, long status) {
    if (status == 303) {
        // The target is fetched, not sent to: HEAD stays a HEAD, but without the body.
        return {m.verb == "HEAD" ? "HEAD" : "GET", false};
    }
    if ((status == 301 || status == 302) && m.verb == "POST") {
        return {"GET", false};
    }
    return m;
}

struct CurlUrl {
    CURLU* h = Curl().url();
    ~CurlUrl() { Curl().url_cleanup(h); }
    std::string Part(CURLUPart part) const {
        char* s = nullptr;
        if (h == nullptr || Curl().url_get(h, part, &s, 0) != CURLUE_OK || s == nullptr) {
            return {};
        }
        std::string out(s);
        Curl().free(s);
        return out;
    }
};

// The Location of a header block resolved against `base`; "" when there is none.
std::string RedirectTarget(std::string_view block, const std::string& base) {
    std::string_view location;
    for (std::string_view line : SplitLines(block)) {
        if (StartsWithNoCase(line, "Location:")) {
            location = TrimBlanks(line.substr(9));
            break;
        }
    }
    CurlUrl resolved;
    if (location.empty() || resolved.h == nullptr ||
        Curl().url_set(resolved.h, CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        Curl().url_set(resolved.h, CURLUPART_URL, std::string(location).c_str(),
                       CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS) != CURLUE_OK) {
        return {};
    }
    return resolved.Part(CURLUPART_URL);
}

bool IsSensitiveOnOtherHost(std::string_view line) {
    return StartsWithNoCase(line, "Cookie:") || StartsWithNoCase(line, "Authorization:") ||
           StartsWithNoCase(line, "Host:") || StartsWithNoCase(line, "Cookie;") ||
           StartsWithNoCase(line, "Authorization;") || StartsWithNoCase(line, "Host;");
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

    std::string headerBlock;  // final response's header block
    bool inHeaderBlock = false;
    bool interimBlock = false;  // the block being read is a 1xx one
    // A HEAD sent with a body: the library would wait for the body the Content-Length of the
    // answer announces, so the transfer is ended at the end of the final header block.
    bool stopAtHeaderEnd = false;
    bool stoppedAtHeaderEnd = false;
    std::string body;
    std::size_t readPos = 0;
    bool bodyTooLarge = false;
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
        std::string_view line(data, size * n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (line.substr(0, 5) == "HTTP/") {
            // A new status line: an interim (1xx) block before it is not the answer's.
            st->headerBlock.clear();
            st->inHeaderBlock = true;
            const auto blank = line.find(' ');
            st->interimBlock = blank != std::string_view::npos && blank + 1 < line.size() &&
                               line[blank + 1] == '1';
        }
        if (!st->inHeaderBlock) {
            return size * n;  // trailers after a chunked body
        }
        st->headerBlock.append(line);
        st->headerBlock.append("\r\n");
        if (line.empty()) {
            st->inHeaderBlock = false;
            if (st->stopAtHeaderEnd && !st->interimBlock) {
                st->stoppedAtHeaderEnd = true;
                return 0;  // ends the transfer; Perform counts it as complete
            }
        }
        return size * n;
    }

    static bool Fits(curl_off_t length) { return length <= static_cast<curl_off_t>(kMaxBodyBytes); }

    // The Content-Length of the answer, -1 when none was announced.
    curl_off_t AnnouncedLength() const {
        curl_off_t length = -1;
        Curl().easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return length;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* self) {
        auto* st = static_cast<State*>(self);
        st->lastByte = std::chrono::steady_clock::now();
        if (st->body.empty() && !st->Fits(st->AnnouncedLength())) {
            st->bodyTooLarge = true;
            return 0;  // ends the transfer before the body is read
        }
        const std::size_t needed = st->body.size() + size * n;
        if (!st->Fits(static_cast<curl_off_t>(needed))) {
            st->bodyTooLarge = true;
            return 0;  // ends the transfer at once
        }
        // Growing by doubling would hold the old and the new buffer together near the limit;
        // past 1 MiB the whole limit is reserved at once instead (pages never written cost
        // no memory).
        if (needed > st->body.capacity() && needed > (std::size_t{1} << 20)) {
            st->body.reserve(kMaxBodyBytes);
        }
        st->body.append(data, size * n);
        return size * n;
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

    // One transfer of `url` (HTTPS when `secure`); the status code, 0 when no response arrived.
    long Perform(const std::string& url, bool secure, const Method& m, curl_slist* headers,
                 std::string_view payload, CURLcode* result) {
        const Session::Settings* session = target->session.get();
        Global& global = Global::Get();
        const Timeouts timeouts = global.timeouts();
        const std::string caFile = global.ca_file();

        Curl().easy_reset(curl);
        headerBlock.clear();
        inHeaderBlock = false;
        interimBlock = false;
        stopAtHeaderEnd = false;
        stoppedAtHeaderEnd = false;
        body.clear();
        bodyTooLarge = false;
        stalled = false;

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
        if (!caFile.empty()) {
            Curl().easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
        }

        std::string proxy;
        if (session->proxy) {
            const ProxyEntries& p = *session->proxy;
            // The hop's own scheme: after a redirect it may not be the first request's.
            const std::string& specific = secure ? p.https : p.http;
            proxy = !specific.empty() ? specific : !p.bare.empty() ? p.bare : p.socks;
        }
        // "" keeps the proxies named in the environment out, and the environment's bypass list
        // with them: the session's settings are all that count.
        Curl().easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        Curl().easy_setopt(curl, CURLOPT_NOPROXY, session->noProxy.c_str());
        Curl().easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // A CONNECT carries the target and Host alone: none of the request's lines (a Cookie
        // is for the origin, not the proxy), and no Proxy-Connection of the library's.
        const std::unique_ptr<curl_slist, void (*)(curl_slist*)> connectHeaders(
            Curl().slist_append(nullptr, "Proxy-Connection:"), Curl().slist_free_all);
        Curl().easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
        Curl().easy_setopt(curl, CURLOPT_PROXYHEADER, connectHeaders.get());

        if ((flags & kFlagNoCookies) == 0) {
            Curl().easy_setopt(curl, CURLOPT_SHARE, global.share());
            Curl().easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // engine on, no file
        }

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
                stopAtHeaderEnd = true;
            }
        }
        Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &State::OnHeader);
        Curl().easy_setopt(curl, CURLOPT_HEADERDATA, this);
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &State::OnBody);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, this);

        bool cancelled = false;
        *result = RunTransfer(multi, curl, &cancelled);
        if (stoppedAtHeaderEnd && *result == CURLE_WRITE_ERROR) {
            *result = CURLE_OK;
        }
        long status = 0;
        Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // A header block the library refused for its size ends with an error inside it.
        const bool headerRefused = *result != CURLE_OK && inHeaderBlock && !headerBlock.empty();
        // An answer cut by a time limit is not the server's answer: only a server closing
        // early decides where a body ends.
        const bool cutByLimit = stalled || *result == CURLE_OPERATION_TIMEDOUT;
        if (cancelled || bodyTooLarge || headerRefused || cutByLimit) {
            status = 0;
        } else if (headerBlock.empty() || interimBlock) {
            status = 0;  // nothing, or interim blocks alone: no response
        } else if (inHeaderBlock) {
            headerBlock.append("\r\n");  // the connection ended inside the header block
            inHeaderBlock = false;
        }
        return status;
    }
};

Session::Session(std::shared_ptr<const Settings> settings) : settings_(std::move(settings)) {}
Session::~Session() = default;

std::unique_ptr<Session> Session::Open(std::string_view agent, AccessType access,
                                       std::string_view proxy, std::string_view bypass) {
    if (!Global::Get().ok()) {
        return nullptr;
    }
    auto settings = std::make_shared<Settings>();
    settings->agent = std::string(agent);
    if (access == AccessType::kProxy) {
        settings->proxy = ParseProxy(proxy);
        if (!settings->proxy) {
            return nullptr;
        }
        settings->noProxy = NoProxyList(bypass);
    } else if (access != AccessType::kDirect) {
        return nullptr;
    }
    return std::unique_ptr<Session>(new Session(std::move(settings)));
}

const std::string& Session::Agent() const {
    return settings_->agent;
}

std::unique_ptr<Connection> Session::Connect(std::string_view host, int port) {
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar) || port < 0 ||
        port > 65535) {
        return nullptr;
    }
    auto target = std::make_shared<Connection::Target>();
    target->session = settings_;
    target->host = std::string(host);
    target->port = port;
    return std::unique_ptr<Connection>(new Connection(std::move(target)));
}

Connection::Connection(std::shared_ptr<const Target> target) : target_(std::move(target)) {}
Connection::~Connection() = default;

std::unique_ptr<Request> Connection::OpenRequest(std::string_view verb, std::string_view objectName,
                                                 std::string_view version, std::uint32_t flags) {
    if (!IsToken(verb)) {
        return nullptr;
    }
    auto state = std::make_unique<Request::State>();
    state->curl = Curl().easy_init();
    state->multi = Curl().multi_init();
    if (state->curl == nullptr || state->multi == nullptr) {
        return nullptr;
    }
    state->target = target_;
    state->method = InitialMethod(verb);
    const auto hash = objectName.find('#');
    state->path = PercentEncodePath(objectName.substr(0, hash));
    state->httpVersion = version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1;
    state->flags = flags;
    return std::unique_ptr<Request>(new Request(std::move(state)));
}

Request::Request(std::unique_ptr<State> state) : state_(std::move(state)) {}
Request::~Request() = default;

bool Request::SetSecurityFlags(std::uint32_t flags) {
    constexpr std::uint32_t kKnown = kSecurityIgnoreRedirectToHttps | kSecurityIgnoreRedirectToHttp;
    state_->securityFlags = flags & kKnown;
    return (flags & ~kKnown) == 0;
}

namespace {

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { Curl().slist_free_all(list); }
    bool Add(const std::string& line) {
        curl_slist* next = Curl().slist_append(list, line.c_str());
        if (next == nullptr) {
            return false;
        }
        list = next;
        return true;
    }
};

// The caller's header lines that may go on the wire, each ready for the client library.
std::vector<std::string> CleanHeaderLines(std::string_view headers) {
    std::vector<std::string> out;
    for (std::string_view line : SplitLines(headers)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        if (EqualNoCase(name, "Content-Length") || EqualNoCase(name, "Transfer-Encoding")) {
            continue;
        }
        const std::string_view value = line.substr(colon + 1);
        if (std::any_of(value.begin(), value.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return (u < 0x20 && c != '\t') || u == 0x7F;
            })) {
            continue;
        }
        if (TrimBlanks(value).empty()) {
            // The library drops "Name:" with nothing after it; "Name;" sends "Name:".
            out.push_back(std::string(name) + ";");
        } else {
            out.emplace_back(line);
        }
    }
    return out;
}

bool IsNamed(std::string_view line, std::string_view name) {
    return line.size() > name.size() && EqualNoCase(line.substr(0, name.size()), name) &&
           (line[name.size()] == ':' || line[name.size()] == ';');
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return IsNamed(l, name); });
}

// Exactly one User-Agent line: the first of `lines`, else the agent's up to its first control
// byte (a line break in it must not reach the wire), put in front.
void KeepOneAgentLine(std::vector<std::string>& lines, std::string_view agent) {
    bool seen = false;
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const std::string& l) {
                                   if (!IsNamed(l, "User-Agent")) {
                                       return false;
                                   }
                                   const bool again = seen;
                                   seen = true;
                                   return again;
                               }),
                lines.end());
    if (seen) {
        return;
    }
    const auto end = std::find_if(agent.begin(), agent.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
    const std::string_view value = TrimBlanks(agent.substr(0, end - agent.begin()));
    // "Name;" is how the library sends an empty "Name:".
    lines.insert(lines.begin(),
                 value.empty() ? std::string("User-Agent;") : "User-Agent: " + std::string(value));
}

}  // namespace

bool Request::Send(std::string_view headers, std::string_view body) {
    State& st = *state_;
    if (st.sent) {
        return false;
    }
    st.sent = true;
    st.deadline = std::chrono::steady_clock::now() + Global::Get().timeouts().total;

    std::vector<std::string> lines = CleanHeaderLines(headers);
    KeepOneAgentLine(lines, st.target->session->agent);
    // Removal markers for what the library would add of its own.
    std::vector<std::string> removals;
    for (std::string_view name : {"Accept", "Expect", "Content-Type", "Proxy-Connection"}) {
        if (!HasHeader(lines, name)) {
            removals.push_back(std::string(name) + ":");
        }
    }

    const Connection::Target& target = *st.target;
    const int port = target.port != 0 ? target.port : (st.Secure() ? 443 : 80);
    std::string url = std::string(st.Secure() ? "https://" : "http://") + target.host + ":" +
                      std::to_string(port) + st.path;
    std::string originHost = target.host;
    bool secure = st.Secure();
    bool keepSensitive = true;
    Method method = st.method;

    for (int hop = 0;; ++hop) {
        HeaderList list;
        for (const std::string& l : lines) {
            if ((keepSensitive || !IsSensitiveOnOtherHost(l)) && !list.Add(l)) {
                return false;
            }
        }
        for (const std::string& r : removals) {
            if (!list.Add(r)) {
                return false;
            }
        }
        CURLcode result = CURLE_OK;
        const long status = st.Perform(url, secure, method, list.list,
                                       method.sendBody ? body : std::string_view(), &result);
        if (status == 0) {
            st.headerBlock.clear();
            st.body.clear();
            return false;
        }
        const bool redirect =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (result != CURLE_OK || !redirect || (st.flags & kFlagNoAutoRedirect) != 0 ||
            hop >= kMaxRedirects) {
            return true;
        }
        // Read from the header block: a transfer ended at its end (HEAD with a body) leaves
        // the library no redirect target of its own.
        std::string next = RedirectTarget(st.headerBlock, url);
        CurlUrl parsed;
        if (next.empty() || parsed.h == nullptr ||
            Curl().url_set(parsed.h, CURLUPART_URL, next.c_str(), 0) != CURLUE_OK) {
            return true;
        }
        const std::string scheme = parsed.Part(CURLUPART_SCHEME);
        const std::string host = parsed.Part(CURLUPART_HOST);
        bool nextSecure = false;
        if (EqualNoCase(scheme, "https")) {
            nextSecure = true;
        } else if (!EqualNoCase(scheme, "http")) {
            return true;
        }
        if (nextSecure && !secure && (st.securityFlags & kSecurityIgnoreRedirectToHttps) == 0) {
            return true;
        }
        if (!nextSecure && secure && (st.securityFlags & kSecurityIgnoreRedirectToHttp) == 0) {
            return true;
        }
        if (!EqualNoCase(host, originHost) || (secure && !nextSecure)) {
            keepSensitive = false;
        }
        originHost = host;
        secure = nextSecure;
        url = std::move(next);
        method = MethodAfterRedirect(method, status);
    }
}

std::size_t Request::Read(char* buffer, std::size_t size) {
    State& st = *state_;
    const std::size_t n = std::min(size, st.body.size() - st.readPos);
    std::copy_n(st.body.data() + st.readPos, n, buffer);
    st.readPos += n;
    return n;
}

std::string Request::TakeBody() {
    State& st = *state_;
    std::string rest = std::move(st.body);
    rest.erase(0, st.readPos);
    st.body.clear();
    st.readPos = 0;
    return rest;
}

const std::string& Request::RawHeaders() const {
    return state_->headerBlock;
}

namespace testing {

void SetTimeouts(const Timeouts& timeouts) {
    Global::Get().set_timeouts(timeouts);
}

void SetCaFile(std::string path) {
    Global::Get().set_ca_file(std::move(path));
}

void ClearCookieStore() {
    Global& global = Global::Get();
    if (!global.ok()) {
        return;
    }
    CURL* curl = Curl().easy_init();
    if (curl == nullptr) {
        return;
    }
    Curl().easy_setopt(curl, CURLOPT_SHARE, global.share());
    Curl().easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    Curl().easy_cleanup(curl);
}

}  // namespace testing

}  // namespace qelvo::platform::internet
