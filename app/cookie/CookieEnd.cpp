#include "app/cookie/CookieEnd.h"

#include "app/cookie/CookieForms.h"
#include "app/run/Language.h"
#include "platform/files/PrivateFiles.h"

namespace qelvo::app {

namespace files = platform::files;

namespace {

constexpr std::string_view kExpires = "expires ";
constexpr std::string_view kSession = "session\n";
// "expires " and 20 digits with a sign and a line break.
constexpr std::size_t kMaxBytes = 64;

std::string EndPlace() {
    const std::string folder = files::ConfigFolder();
    return folder.empty() ? folder : folder + "/cookie-ends";
}

}  // namespace

std::string CookieEndInWords(const CookieEnd& end) {
    return end.expires ? Tr("expires on {1}", UtcMinute(*end.expires))
                       : Tr("ends with the browser session");
}

std::string CookieEndBytes(const CookieEnd& end) {
    return end.expires ? std::string(kExpires) + std::to_string(*end.expires) + "\n"
                       : std::string(kSession);
}

std::optional<CookieEnd> CookieEndFromBytes(std::string_view bytes) {
    if (bytes == kSession)
        return CookieEnd{};
    if (!bytes.starts_with(kExpires) || !bytes.ends_with('\n'))
        return std::nullopt;
    bytes = bytes.substr(kExpires.size(), bytes.size() - kExpires.size() - 1);
    const bool negative = bytes.starts_with('-');
    bytes.remove_prefix(negative ? 1 : 0);
    if (bytes.empty() || bytes.size() > 18)
        return std::nullopt;
    std::int64_t seconds = 0;
    for (char c : bytes) {
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    return CookieEnd{negative ? -seconds : seconds};
}

std::string KeepCookieEnd(const std::optional<CookieEnd>& end) {
    const std::string place = EndPlace();
    if (place.empty())
        return end ? "the home folder is unknown" : "";
    const files::Done done =
        end ? files::ReplaceContent(place, CookieEndBytes(*end)) : files::RemoveFile(place);
    return done.ok ? std::string() : done.problem;
}

std::optional<CookieEnd> LoadCookieEnd() {
    const std::string place = EndPlace();
    if (place.empty())
        return std::nullopt;
    const files::Content kept = files::ReadOwnFile(place, kMaxBytes);
    return kept.done.ok ? CookieEndFromBytes(kept.bytes) : std::nullopt;
}

}  // namespace qelvo::app
