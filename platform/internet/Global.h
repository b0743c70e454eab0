#pragma once
// The process-wide state of the request layer: libcurl's global initialisation, the one cookie
// store of the process and the settings tests change (Internet.h, namespace testing). Internal
// to platform/internet.

#include "platform/internet/Limits.h"

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

namespace qelvo::platform::internet::detail {

/// libcurl's global state plus the one cookie store of the process. The store lives in a share
/// so that every request without kFlagNoCookies sees the cookies of the earlier ones; it never
/// touches a file. Made on the first Get() (which loads libcurl), cleaned up at exit.
class Global {
  public:
    static Global& Get();

    Global(const Global&) = delete;
    Global& operator=(const Global&) = delete;

    /// False when libcurl could not be initialised or the share not made: every request fails.
    bool ok() const { return ok_; }
    CURLSH* share() const { return share_; }

    Timeouts timeouts();
    void set_timeouts(const Timeouts& t);
    std::string ca_file();
    void set_ca_file(std::string path);

  private:
    Global();
    ~Global();

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void Unlock(CURL*, curl_lock_data data, void* self);
    static std::size_t Slot(curl_lock_data data);

    static constexpr std::size_t kLockSlots = CURL_LOCK_DATA_LAST + 1;
    bool initialized_ = false;
    bool ok_ = false;
    CURLSH* share_ = nullptr;
    std::array<std::mutex, kLockSlots> locks_;
    std::mutex settings_;
    Timeouts timeouts_;
    std::string ca_file_;
};

}  // namespace qelvo::platform::internet::detail
