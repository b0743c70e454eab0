#include "app/run/Addresses.h"

#include <algorithm>

#include "app/run/Language.h"
#include "platform/codepage/Ascii.h"
// A service address is only good when the request layer will connect to its host.
#include "platform/internet/Internet.h"

namespace qelvo::app {

namespace {

Text& Base() {
    static Text base{kDefaultServiceBase};
    return base;
}

bool IsDigits(std::string_view s, std::size_t maxLength) {
    if (s.empty() || s.size() > maxLength)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Port 0 cannot be connected to, and a port has 16 bits.
bool IsPort(std::string_view digits) {
    if (!IsDigits(digits, 5))
        return false;
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value >= 1 && value <= 65535;
}

}  // namespace

const Text& ServiceBase() {
    return Base();
}

void SetServiceBase(const Text& base) {
    std::string b(base.view());
    if (b.ends_with('/'))
        b.pop_back();
    // The scheme in lower case, as every message shows it.
    const auto scheme = b.find("://");
    for (std::size_t i = 0; scheme != std::string::npos && i < scheme; ++i)
        b[i] = platform::codepage::ToAsciiLower(b[i]);
    Base() = Text(b);
}

std::string ServiceBaseProblem(std::string_view base) {
    const std::string given(base);
    const std::string form = Tr("not a service base (http[s]://host[:port]): {1}", given);
    // Schemes are case-insensitive; the request layer reads "HTTP://" as "http://".
    const auto scheme = base.find("://");
    const std::string_view name = base.substr(0, scheme);
    if (scheme == std::string_view::npos ||
        !(platform::codepage::EqualIgnoringAsciiCase(name, "http") ||
          platform::codepage::EqualIgnoringAsciiCase(name, "https")))
        return form;
    base.remove_prefix(scheme + 3);
    if (base.ends_with('/'))
        base.remove_suffix(1);
    // The request layer takes a host before the first ":", so an IPv6 address never gets
    // through: refused here rather than failing every request later.
    if (base.starts_with('['))
        return Tr(
            "an IPv6 address cannot be a service base; give a host name for it instead "
            "(localhost for ::1): {1}",
            given);
    std::string_view host = base;
    std::string_view port;
    const auto colon = host.find(':');
    if (colon != std::string_view::npos) {
        port = host.substr(colon);
        host = host.substr(0, colon);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), platform::internet::IsHostChar))
        return form;
    if (!port.empty() && !IsPort(port.substr(1)))
        return form;
    return {};
}

bool IsServiceBase(std::string_view base) {
    return ServiceBaseProblem(base).empty();
}

Text TaskListUrl() {
    return ServiceBase() + Text(kTaskListPath);
}

Text PageViewUrl() {
    return ServiceBase() + Text(kPageViewPath);
}

}  // namespace qelvo::app
