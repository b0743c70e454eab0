#include "platform/internet/CurlOptions.h"

#include <algorithm>

#include "platform/internet/CurlLibrary.h"
#include "platform/internet/HttpText.h"

namespace qelvo::platform::internet::detail {

namespace {

const curl::Api& Curl() {
    return curl::Library();
}

long AtLeastOne(long long count) {
    return static_cast<long>(std::max<long long>(1, count));
}

}  // namespace

void SetTarget(CURL* curl, const std::string& url, bool http10, const Timeouts& timeouts,
               std::chrono::milliseconds left, const std::string& caFile) {
    Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    Curl().easy_setopt(curl, CURLOPT_HTTP_VERSION,
                       http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, AtLeastOne(timeouts.connect.count()));
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, AtLeastOne(left.count()));
    // The library's own check, besides the exact stall watch of the progress receiver.
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, AtLeastOne(timeouts.stall.count()));
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) {
        Curl().easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    }
}

void SetRoute(CURL* curl, const std::string& proxy, const std::string& noProxy,
              curl_slist* connectHeaders, CURLSH* cookieStore) {
    // "" keeps the proxies named in the environment out, and the environment's bypass list
    // with them: the session's settings are all that count.
    Curl().easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    Curl().easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    // A CONNECT carries the target and Host alone: none of the request's lines (a Cookie is for
    // the origin, not the proxy).
    Curl().easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Curl().easy_setopt(curl, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    Curl().easy_setopt(curl, CURLOPT_PROXYHEADER, connectHeaders);
    if (cookieStore != nullptr) {
        Curl().easy_setopt(curl, CURLOPT_SHARE, cookieStore);
        Curl().easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // engine on, no file
    }
}

bool SetMethod(CURL* curl, const Method& m, std::string_view payload) {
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
    if (m.verb != "HEAD") {
        return false;
    }
    if (!payload.empty()) {
        return true;  // its HEAD mode would drop the payload: sent as above
    }
    // The library's own HEAD: no answer body is awaited.
    Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "HEAD");
    return false;
}

void SetHeaders(CURL* curl, curl_slist* headers, const Receivers& receivers) {
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, receivers.onHeader);
    Curl().easy_setopt(curl, CURLOPT_HEADERDATA, receivers.self);
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, receivers.onBody);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, receivers.self);
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, receivers.onProgress);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, receivers.self);
}

void ForgetCookies(CURL* curl, CURLSH* cookieStore) {
    Curl().easy_setopt(curl, CURLOPT_SHARE, cookieStore);
    Curl().easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
}

HeaderList::~HeaderList() {
    Curl().slist_free_all(list_);
}

bool HeaderList::Compose(const std::vector<std::string>& lines,
                         const std::vector<std::string>& suppress) {
    for (const std::string& line : lines) {
        // The library drops "Name:" with nothing after it; "Name;" sends "Name:".
        const auto colon = line.find(':');
        const bool empty = TrimSpacesAndTabs(std::string_view(line).substr(colon + 1)).empty();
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

bool HeaderList::Add(const std::string& line) {
    curl_slist* next = Curl().slist_append(list_, line.c_str());
    if (next == nullptr) {
        return false;
    }
    list_ = next;
    return true;
}

}  // namespace qelvo::platform::internet::detail
