#include "platform/files/CookieStore.h"

namespace qelvo::platform::files {

namespace {

// A cookie is a few kilobytes; anything larger is not one we stored.
constexpr std::size_t kMaxCookieBytes = 64 * 1024;

}  // namespace

std::string CookiePlace() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/cookie";
}

Done StoreCookie(std::string_view bytes) {
    const std::string place = CookiePlace();
    if (place.empty())
        return {.ok = false, .missing = false, .problem = "the home folder is unknown (HOME)"};
    if (Done folder = MakePrivateFolder(ConfigFolder()); !folder.ok)
        return folder;
    return ReplaceContent(place, std::string(bytes));
}

Content LoadCookie() {
    const std::string place = CookiePlace();
    if (place.empty())
        return {.done = {.ok = false, .missing = true, .problem = "the home folder is unknown"},
                .bytes = {},
                .status = ReadStatus::kMissing,
                .detail = {}};
    return ReadOwnFile(place, kMaxCookieBytes);
}

Done RemoveCookie() {
    const std::string place = CookiePlace();
    return place.empty() ? Done{} : RemoveFile(place);
}

}  // namespace qelvo::platform::files
