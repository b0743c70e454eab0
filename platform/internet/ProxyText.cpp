#include "platform/internet/ProxyText.h"

#include <algorithm>

#include "platform/internet/HttpText.h"
#include "platform/internet/Limits.h"

namespace qelvo::platform::internet::detail {

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == ';' || c == '\t';
}

std::string WithPort(std::string_view hostPort, std::string_view defaultPort) {
    std::string s(hostPort);
    if (s.find(':') == std::string::npos) {
        s += ':';
        s += defaultPort;
    }
    return s;
}

}  // namespace

std::optional<ProxyEntries> ParseProxyText(std::string_view text) {
    ProxyEntries entries;
    bool any = false;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < text.size() && !IsSeparator(text[end])) {
            ++end;
        }
        std::string_view entry = text.substr(i, end - i);
        i = end;
        if (entry.empty()) {
            continue;
        }
        std::string_view scheme;
        if (const auto eq = entry.find('='); eq != std::string_view::npos) {
            scheme = entry.substr(0, eq);
            entry.remove_prefix(eq + 1);
        }
        if (entry.empty() || !std::all_of(entry.begin(), entry.end(),
                                          [](char c) { return IsHostChar(c) || c == ':'; })) {
            continue;
        }
        if (scheme.empty()) {
            entries.bare = "http://" + WithPort(entry, "80");
        } else if (EqualNoCase(scheme, "http")) {
            entries.http = "http://" + WithPort(entry, "80");
        } else if (EqualNoCase(scheme, "https")) {
            entries.https = "http://" + WithPort(entry, "80");
        } else if (EqualNoCase(scheme, "socks")) {
            entries.socks = "socks5h://" + WithPort(entry, "1080");
        } else {
            continue;
        }
        any = true;
    }
    if (!any) {
        return std::nullopt;
    }
    return entries;
}

const std::string& ProxyFor(const ProxyEntries& entries, bool secure) {
    const std::string& specific = secure ? entries.https : entries.http;
    return !specific.empty() ? specific : !entries.bare.empty() ? entries.bare : entries.socks;
}

std::string NoProxyList(std::string_view bypass) {
    std::string list;
    for (char c : bypass) {
        list += IsSeparator(c) ? ',' : c;
    }
    return list;
}

}  // namespace qelvo::platform::internet::detail
