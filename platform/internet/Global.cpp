/*
 * Keeps libcurl's process-wide state in one Global built on the first Get. Its constructor runs
 * curl's global init, then makes a share for cookies whose locking goes through Lock and Unlock,
 * with one mutex per lock-data kind. ok() holds only when both steps worked. Timeouts and the CA
 * file sit behind a separate mutex and are handed out as copies. The testing functions write those
 * settings, or pass a temporary easy handle and the share to ForgetCookies.
 */
#include "platform/internet/Global.h"

#include "platform/internet/CurlLibrary.h"
#include "platform/internet/CurlOptions.h"
#include "platform/internet/Internet.h"
#include "platform/internet/InternetTesting.h"

#include <algorithm>

namespace qelvo::platform::internet {

namespace detail {

Global& Global::Get() {
    // Built on the first call (thread-safe since C++11) and destroyed at exit.
    static Global global;
    return global;
}

Timeouts Global::timeouts() {
    std::lock_guard lock(settings_);
    return timeouts_;
}

void Global::set_timeouts(const Timeouts& t) {
    std::lock_guard lock(settings_);
    timeouts_ = t;
}

std::string Global::ca_file() {
    std::lock_guard lock(settings_);
    return ca_file_;
}

void Global::set_ca_file(std::string path) {
    std::lock_guard lock(settings_);
    ca_file_ = std::move(path);
}

Global::Global() {
    const curl::Api& api = curl::Library();
    // On failure nothing else is made, and the destructor then skips global cleanup.
    initialized_ = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialized_) {
        return;
    }
    share_ = api.share_init();
    if (share_ != nullptr) {
        api.share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
        api.share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
        api.share_setopt(share_, CURLSHOPT_USERDATA, this);
        api.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    ok_ = share_ != nullptr;
}

Global::~Global() {
    const curl::Api& api = curl::Library();
    if (share_ != nullptr) {
        // The share is cleaned up before global cleanup, which must run last.
        api.share_cleanup(share_);
    }
    if (initialized_) {
        api.global_cleanup();
    }
}

void Global::Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Global*>(self)->locks_[Slot(data)].lock();
}

void Global::Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Global*>(self)->locks_[Slot(data)].unlock();
}

std::size_t Global::Slot(curl_lock_data data) {
    // Clamps a value past CURL_LOCK_DATA_LAST to the last slot, so any lock kind still picks a
    // real mutex.
    return std::min<std::size_t>(static_cast<std::size_t>(data), kLockSlots - 1);
}

}  // namespace detail

namespace testing {

void SetTimeouts(const Timeouts& timeouts) {
    detail::Global::Get().set_timeouts(timeouts);
}

void SetCaFile(std::string path) {
    detail::Global::Get().set_ca_file(std::move(path));
}

void ClearCookieStore() {
    detail::Global& global = detail::Global::Get();
    if (!global.ok()) {
        return;
    }
    const curl::Api& api = curl::Library();
    CURL* curl = api.easy_init();
    if (curl == nullptr) {
        return;
    }
    detail::ForgetCookies(curl, global.share());
    api.easy_cleanup(curl);
}

}  // namespace testing

}  // namespace qelvo::platform::internet
