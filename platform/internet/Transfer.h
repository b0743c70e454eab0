#pragma once
// The transfer loop: one transfer run to its end in the client library's multi interface, which
// the thread's Cancellation (Cancellation.h) can end at once from another thread. Internal to
// platform/internet.

#include <curl/curl.h>

#include <functional>

namespace qelvo::platform::internet::detail {

/// Runs the transfer of `curl` in `multi` to its end and gives the library's result; `*cancelled`
/// tells whether the thread's Cancellation ended it (a cancelled one never connects). The
/// transfer is removed from `multi` again, which closes the connection of an unfinished one.
[[nodiscard]] CURLcode RunTransfer(CURLM* multi, CURL* curl, bool* cancelled);

/// The same, with `beforeRemoval` called on a cancelled transfer just before it is removed:
/// a protocol whose removal would still talk (SMTP ends an upload with "." and says QUIT)
/// is told there that nothing more may be said.
[[nodiscard]] CURLcode RunTransfer(CURLM* multi, CURL* curl, bool* cancelled,
                                   const std::function<void()>& beforeRemoval);

}  // namespace qelvo::platform::internet::detail
