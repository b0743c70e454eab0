/*
 * Holds the service base address that every request URL is built on, lets the command line replace
 * it, and checks whether a candidate is an http or https address with a plain or bracketed host
 * and an optional port. TaskListUrl and PageViewUrl read the base at call time, so a
 * SetServiceBase before a request changes both URLs.
 */
#include "app/Addresses.h"

// A service address is only good when the request layer will connect to its host.
#include "platform/internet/Internet.h"

namespace qelvo::app {

namespace {

// A function-local static, so the base exists before its first use whatever the order of
// initialisation.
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
    // Five digits at most keeps the sum within int; "65536" passes this test and fails the range
    // check, and leading zeros are accepted, so "00080" is port 80.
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
    std::string_view b = base.view();
    if (b.ends_with('/'))
        b.remove_suffix(1);
    Base() = Text(b);
}

bool IsServiceBase(std::string_view base) {
    if (base.starts_with("https://"))
        base.remove_prefix(8);
    else if (base.starts_with("http://"))
        base.remove_prefix(7);
    else
        return false;
    if (base.ends_with('/'))
        base.remove_suffix(1);
    std::string_view host = base;
    std::string_view port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        for (char c : host.substr(1, close - 1))
            if (!(platform::internet::IsHostChar(c) || c == ':'))
                return false;
        // Whatever follows the bracket must be empty or start with a colon, so "[::1]x" fails at
        // the final test.
        port = host.substr(close + 1);
        host = {};
    } else {
        const auto colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon);
            host = host.substr(0, colon);
        }
        if (host.empty())
            return false;
        for (char c : host)
            if (!platform::internet::IsHostChar(c))
                return false;
    }
    if (port.empty())
        return true;
    return port.starts_with(':') && IsPort(port.substr(1));
}

Text TaskListUrl() {
    return ServiceBase() + Text(kTaskListPath);
}

Text PageViewUrl() {
    return ServiceBase() + Text(kPageViewPath);
}

}  // namespace qelvo::app
