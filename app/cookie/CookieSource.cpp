#include "app/cookie/CookieSource.h"

#include <chrono>
#include <utility>

#include "app/cookie/FirefoxCookies.h"
#include "app/run/Language.h"
#include "app/run/ServiceRequests.h"
#include "platform/files/CookieStore.h"

namespace qelvo::app {

namespace {

std::int64_t SecondsNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(now).count();
}

class Box final : public CookieSource {
  public:
    explicit Box(Text box) : box_(std::move(box)) {}
    TakenCookie Take() override {
        if (box_.empty())
            return {{}, reinterpret_cast<const char*>(u8"请填写Cookie！"), {}, {}};
        return CookieFromBox(box_);
    }

  private:
    Text box_;
};

class File final : public CookieSource {
  public:
    explicit File(std::string path) : path_(std::move(path)) {}
    TakenCookie Take() override { return ReadCookieFile(path_); }

  private:
    std::string path_;
};

class Firefox final : public CookieSource {
  public:
    explicit Firefox(std::string profile) : profile_(std::move(profile)) {}
    TakenCookie Take() override {
        TakenCookie cookie =
            ReadFirefoxCookies(profile_, FirefoxFolders(), ServiceCookieTarget(), SecondsNow());
        RememberReadCookie(cookie);
        return cookie;
    }

  private:
    std::string profile_;
};

class Stored final : public CookieSource {
  public:
    TakenCookie Take() override {
        const platform::files::Content stored = platform::files::LoadCookie();
        if (!stored.done.ok)
            return {{},
                    stored.done.missing
                        ? Tr("no cookie is stored: set up the daily run with qelvo --daily "
                             "HH:MM --cookie-file PATH (or -)")
                        : Tr("the stored cookie cannot be read: {1}", stored.done.problem),
                    {},
                    {}};
        TakenCookie cookie = CookieFromBytes(stored.bytes);
        if (!cookie.problem.empty())
            // TRANSLATORS: {1} says what is wrong with it, as "is empty".
            cookie.problem =
                Tr("the stored cookie {1}: store it again with qelvo --daily", cookie.problem);
        return cookie;
    }
};

}  // namespace

std::unique_ptr<CookieSource> BoxCookie(Text box) {
    return std::make_unique<Box>(std::move(box));
}

std::unique_ptr<CookieSource> CookieFileSource(std::string path) {
    return std::make_unique<File>(std::move(path));
}

std::unique_ptr<CookieSource> FirefoxCookieSource(std::string profile) {
    return std::make_unique<Firefox>(std::move(profile));
}

std::unique_ptr<CookieSource> StoredCookieSource() {
    return std::make_unique<Stored>();
}

std::string UseCookieFrom(CookieSource& source, std::string* said) {
    TakenCookie taken = source.Take();
    if (taken.problem.empty())
        AccountCookie = std::move(taken.cookie);
    if (said)
        *said = taken.problem.empty() ? std::move(taken.said) : std::string();
    return taken.problem;
}

}  // namespace qelvo::app
