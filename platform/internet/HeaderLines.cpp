/*
 * Turns the caller's header text into wire lines and derives the variants a request needs.
 * WireHeaderLines filters the lines and supplies the agent. WithoutCredentials thins the result
 * for a redirect hop. LibraryLinesToSuppress names the library defaults the lines do not set
 * themselves. IsNamed is their shared name test, and HttpText supplies the splitting, token and
 * case rules.
 */
#include "platform/internet/HeaderLines.h"

#include <algorithm>

#include "platform/internet/HttpText.h"

namespace qelvo::platform::internet::detail {

namespace {

bool HasControlByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), IsControlByte);
}

bool HasName(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return IsNamed(l, name); });
}

}  // namespace

bool IsNamed(std::string_view line, std::string_view name) {
    // The size check leaves room for the colon: "Cookie" matches "cookie: a" but not "Cookies: a"
    // or a bare "Cookie".
    return line.size() > name.size() && StartsWithNoCase(line, name) && line[name.size()] == ':';
}

std::vector<std::string> WireHeaderLines(std::string_view callerHeaders, std::string_view agent) {
    std::vector<std::string> out;
    bool agentSeen = false;
    for (std::string_view line : SplitLines(callerHeaders)) {
        const auto colon = line.find(':');
        // A line with no colon, or whose name is empty or holds a blank, is skipped; "X Y: 1" is
        // dropped.
        if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        if (EqualNoCase(name, "Content-Length") || EqualNoCase(name, "Transfer-Encoding") ||
            HasControlByte(value)) {
            continue;
        }
        if (EqualNoCase(name, "User-Agent")) {
            // A User-Agent line already dropped for a control byte never sets agentSeen, so the
            // session's agent then fills in.
            if (agentSeen) {
                continue;
            }
            agentSeen = true;
        }
        // A value such as " \t" goes out as "X-Foo:", so no trailing blanks reach the wire.
        out.push_back(TrimSpacesAndTabs(value).empty() ? std::string(name) + ":"
                                                       : std::string(line));
    }
    if (!agentSeen) {
        // For an agent "Bot/1\r\nX: y" the cut leaves "Bot/1", so the agent never adds a second
        // line.
        const std::string_view upToControl = agent.substr(
            0, std::find_if(agent.begin(), agent.end(), IsControlByte) - agent.begin());
        const std::string_view value = TrimSpacesAndTabs(upToControl);
        // Inserted at the front, so the default agent precedes every caller line.
        out.insert(out.begin(), value.empty() ? std::string("User-Agent:")
                                              : "User-Agent: " + std::string(value));
    }
    return out;
}

std::vector<std::string> WithoutCredentials(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (!IsNamed(line, "Cookie") && !IsNamed(line, "Authorization") && !IsNamed(line, "Host")) {
            kept.push_back(line);
        }
    }
    return kept;
}

std::vector<std::string> LibraryLinesToSuppress(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (std::string_view name : {"Accept", "Expect", "Content-Type", "Proxy-Connection"}) {
        if (!HasName(lines, name)) {
            names.emplace_back(name);
        }
    }
    return names;
}

}  // namespace qelvo::platform::internet::detail
