#pragma once
// libcurl's entry points, loaded when the first request needs them.
//
// Linked directly, libcurl and the many libraries it depends on are loaded, and their
// initialisers run, at every start of the program: several milliseconds before the window
// can show, although the first request comes only when the user presses a button.

#include <curl/curl.h>

namespace qelvo::platform::internet::curl {

/// The entry points this layer uses, named after the library's functions without "curl_".
struct Api {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_global_cleanup) global_cleanup;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_free) free;
};

/// The library's entry points, loaded on the first call (thread-safe). When the library cannot
/// be loaded, every entry point is a stand-in that fails (no handle, an error code), so every
/// request fails the way it does when the library cannot make a handle.
[[nodiscard]] const Api& Library();

/// Whether Library() found the real library.
[[nodiscard]] bool Loaded();

/// Seams for tests. Not for the system's code.
namespace testing {
/// Until called again with nullptr, Library() hands out `*api` (which must outlive that), so
/// that a test can copy the real entry points and make one of them fail.
void SetApi(const Api* api);
}  // namespace testing

}  // namespace qelvo::platform::internet::curl
