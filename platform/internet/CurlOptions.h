#pragma once
// What the client library is told for one transfer (one redirect hop): the only place that
// names its options (CURLOPT_...), and the header lists in its form. Internal to
// platform/internet.

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internet/Limits.h"
#include "platform/internet/Redirects.h"

namespace qelvo::platform::internet::detail {

/// Where the answer's header lines and body pieces go, and who watches the progress; `self` is
/// handed to each.
struct Receivers {
    curl_write_callback onHeader;
    curl_write_callback onBody;
    curl_xferinfo_callback onProgress;
    void* self;
};

/// The URL (absolute; http and https only; its path as is; redirects are ours, not the
/// library's), HTTP/1.0 or HTTP/1.1, the time limits (`left`: what remains of the whole
/// exchange), and the certificate checks: peer and host name always, `caFile` trusted
/// besides the system's store when not "".
void SetTarget(CURL* curl, const std::string& url, bool http10, const Timeouts& timeouts,
               std::chrono::milliseconds left, const std::string& caFile);

/// The route: `proxy` in the library's form ("" = direct, whatever the environment says) with
/// the bypass list `noProxy`; a CONNECT carrying the target, Host and `connectHeaders` alone;
/// the cookie store `cookieStore` in memory, or none (nullptr).
void SetRoute(CURL* curl, const std::string& proxy, const std::string& noProxy,
              curl_slist* connectHeaders, CURLSH* cookieStore);

/// The verb, and `payload` with its Content-Length where one is sent (never for GET; for POST
/// and PUT even when empty). True when the transfer must be ended at the final header block
/// (Answer::StopAtHeaderEnd): a HEAD with a body, which the library would otherwise send as a
/// HEAD that waits for the body its answer announces.
[[nodiscard]] bool SetMethod(CURL* curl, const Method& method, std::string_view payload);

/// The request's header lines (HeaderList) and the receivers of the answer.
void SetHeaders(CURL* curl, curl_slist* headers, const Receivers& receivers);

/// Forgets every cookie of `cookieStore`.
void ForgetCookies(CURL* curl, CURLSH* cookieStore);

/// A list of header lines in the library's form, freed with it.
class HeaderList {
  public:
    HeaderList() = default;
    ~HeaderList();
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    /// `lines` as they go on the wire (a line whose value is empty too), then an empty "Name:"
    /// for each name in `suppress`: a line of the library's own to leave out. False when the
    /// library could not take a line.
    [[nodiscard]] bool Compose(const std::vector<std::string>& lines,
                               const std::vector<std::string>& suppress);

    [[nodiscard]] curl_slist* get() const { return list_; }

  private:
    bool Add(const std::string& line);
    curl_slist* list_ = nullptr;
};

}  // namespace qelvo::platform::internet::detail
