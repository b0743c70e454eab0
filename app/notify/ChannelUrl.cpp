// Reading a channel URL into its form, base and keys, and masking it for a person.

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/notify/ChannelForms.h"
#include "app/run/Language.h"
#include "platform/internet/Limits.h"
#include "platform/internet/MailText.h"

namespace qelvo::app {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string PercentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        int value = 0;
        if (s[i] == '%' && i + 2 < s.size() &&
            std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16).ptr ==
                s.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string_view> Split(std::string_view s, char by) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= s.size();) {
        const std::size_t end = std::min(s.find(by, at), s.size());
        parts.push_back(s.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

struct UrlParts {
    std::string scheme;
    std::string_view userInfo;
    std::string_view authority;  ///< without user info
    std::string_view path;       ///< from the first "/" after the authority, "" when none
    std::string_view query;      ///< after "?", "" when none
};

std::optional<UrlParts> PartsOf(std::string_view url) {
    const std::size_t sep = url.find("://");
    if (sep == std::string_view::npos || sep == 0)
        return std::nullopt;
    UrlParts p;
    p.scheme = Lower(url.substr(0, sep));
    std::string_view rest = url.substr(sep + 3);
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        p.query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    p.authority = rest.substr(0, slash);
    p.path = rest.substr(slash);
    if (const std::size_t at = p.authority.rfind('@'); at != std::string_view::npos) {
        p.userInfo = p.authority.substr(0, at);
        p.authority = p.authority.substr(at + 1);
    }
    return p;
}

// host[:port]: the host's characters as the request layer takes them, a port 1-65535.
bool ReadHost(std::string_view text, PushBase& base) {
    std::string_view host = text;
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view port = text.substr(colon + 1);
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), base.port);
        if (ec != std::errc() || end != port.data() + port.size() || base.port < 1 ||
            base.port > 65535)
            return false;
    }
    if (host.empty())
        return false;
    for (const char c : host)
        if (!platform::internet::IsHostChar(c))
            return false;
    base.host = std::string(host);
    return true;
}

// http(s)://host[:port][/prefix], as ?host= and the forms' default bases are written.
bool ReadBase(std::string_view text, PushBase& base) {
    const std::optional<UrlParts> p = PartsOf(text);
    if (!p || (p->scheme != "http" && p->scheme != "https") || !p->userInfo.empty() ||
        !p->query.empty())
        return false;
    base = PushBase{.secure = p->scheme == "https"};
    std::string_view prefix = p->path;
    while (prefix.ends_with('/'))
        prefix.remove_suffix(1);
    base.prefix = std::string(prefix);
    return ReadHost(p->authority, base);
}

ChannelCheck Problem(std::string text) {
    return {.channel = nullptr, .problem = std::move(text)};
}

std::string FormList() {
    std::string list;
    for (const ChannelForm& form : ChannelForms())
        list += (list.empty() ? "" : ", ") + std::string(form.scheme) + "://";
    return list;
}

// ServerChan's SC3 keys: "sctp" digits "t" …: the digits name the user's own host.
std::string ServerChan3Host(std::string_view key) {
    if (!key.starts_with("sctp"))
        return {};
    const std::size_t end = key.find('t', 4);
    if (end == std::string_view::npos || end == 4)
        return {};
    const std::string_view digits = key.substr(4, end - 4);
    for (const char c : digits)
        if (c < '0' || c > '9')
            return {};
    return "https://" + std::string(digits) + ".push.ft07.com";
}

// mailto://user:password@smtp.host[:port][/to...][?from=&to=a,b&mode=ssl|starttls]: the host is
// the SMTP server itself; the sender is from= or the user when that is an address; without a
// recipient the message goes to the sender. Says what is wrong, "" when nothing is.
std::string ReadMail(const UrlParts& p, const std::vector<std::string>& segments,
                     const std::vector<std::pair<std::string, std::string>>& query,
                     ParsedChannel& channel) {
    const std::string_view info = p.userInfo;
    const std::size_t colon = std::min(info.find(':'), info.size());
    channel.user = PercentDecoded(info.substr(0, colon));
    channel.password = PercentDecoded(info.substr(std::min(colon + 1, info.size())));
    channel.implicitTls = p.scheme == "mailtos";
    std::vector<std::string> to = segments;
    for (const auto& [name, value] : query) {
        if (name == "from") {
            channel.from = value;
        } else if (name == "user") {
            channel.user = value;
        } else if (name == "pass") {
            channel.password = value;
        } else if (name == "to") {
            for (const std::string_view address : Split(value, ','))
                if (!address.empty())
                    to.emplace_back(address);
        } else if (value == "ssl" || value == "starttls") {
            channel.implicitTls = value == "ssl";
        } else {
            return Tr(
                "This e-mail URL asks for mode={1}: only ssl or starttls, never without "
                "TLS.",
                OneLine(value, 20));
        }
    }
    if (channel.from.empty() && platform::internet::IsMailAddress(channel.user))
        channel.from = channel.user;
    if (channel.from.empty())
        return Tr("This e-mail URL lacks its sender: give from=ADDRESS, or a user that is one.");
    if (to.empty())
        to.push_back(channel.from);
    for (const std::string& address : to)
        if (!platform::internet::IsMailAddress(address) ||
            !platform::internet::IsMailAddress(channel.from))
            return Tr("An address of this e-mail URL is no mail address (name@domain).");
    channel.targets = std::move(to);
    return {};
}

}  // namespace

ChannelCheck ParseChannelUrl(std::string_view url) {
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return Problem(Tr("A channel URL holds no blank or control character."));
    const std::optional<UrlParts> p = PartsOf(url);
    if (!p)
        return Problem(
            Tr("This is no channel URL: it should start with a form such as "
               "wecombot:// (the forms: {1}).",
               FormList()));
    const ChannelForm* form = FindForm(p->scheme);
    if (!form)
        return Problem(Tr("{1}:// is no channel form this program knows; the forms: {2}.",
                          p->scheme, FormList()));
    auto channel = std::make_shared<ParsedChannel>();
    channel->form = form;
    std::string host;
    std::string extraQuery;
    const bool mail = form->scheme.starts_with("mailto");
    std::vector<std::pair<std::string, std::string>> mailQuery;  // as Apprise names them
    for (const std::string_view pair : Split(p->query, '&')) {
        if (pair.empty())
            continue;
        const std::size_t eq = std::min(pair.find('='), pair.size());
        const std::string name = Lower(pair.substr(0, eq));
        const std::string value = PercentDecoded(pair.substr(std::min(eq + 1, pair.size())));
        if (name == "proxy")
            channel->proxy = value;
        else if (name == "host" && !form->defaultBase.empty())
            host = value;
        else if (name == "token" && form->scheme.starts_with("ntfy"))
            channel->token = value;
        else if (name == "key" && form->scheme == "wecombot")
            channel->key = value;
        else if (name == "secret" && (form->scheme == "dingtalk" || form->scheme == "feishu"))
            channel->secret = value;
        else if (mail && (name == "from" || name == "to" || name == "mode" || name == "user" ||
                          name == "pass"))
            mailQuery.push_back({name, value});
        else
            extraQuery += (extraQuery.empty() ? "?" : "&") + std::string(pair);
    }
    std::vector<std::string> segments;
    for (const std::string_view s : Split(p->path, '/'))
        if (!s.empty())
            segments.push_back(PercentDecoded(s));
    const std::string authority = PercentDecoded(p->authority);

    const auto missing = [form](const std::string& what) {
        return Problem(Tr("This {1} URL ({2}://) lacks its {3}.", form->name, form->scheme, what));
    };
    const auto badHost = [form]() {
        return Problem(
            Tr("The host of this {1} URL is no http(s) host: give host[:port], or "
               "host=http(s)://host[:port][/path].",
               form->name));
    };

    if (form->defaultBase.empty() || (form->scheme.starts_with("ntfy") && !segments.empty())) {
        // The URL names the host: json, ntfy on its own server, Gotify, Bark.
        if (p->authority.empty())
            return missing(Tr("host"));
        channel->base.secure = form->secure;
        if (!ReadHost(p->authority, channel->base))
            return badHost();
    } else if (!ReadBase(host.empty() ? std::string_view(form->defaultBase) : host,
                         channel->base)) {
        return badHost();
    }

    const std::string_view scheme = form->scheme;
    if (scheme == "json" || scheme == "jsons") {
        channel->path = std::string(p->path.empty() ? "/" : p->path) + extraQuery;
    } else if (scheme.starts_with("ntfy") && segments.empty()) {
        channel->key = authority;
        if (channel->key.empty())
            return missing(Tr("topic"));
    } else if (scheme.starts_with("ntfy") || scheme.starts_with("gotify") ||
               scheme.starts_with("bark")) {
        // The last part is the key; those before it, the server's own path.
        if (segments.empty())
            return missing(scheme.starts_with("bark")     ? Tr("device key")
                           : scheme.starts_with("gotify") ? Tr("application token")
                                                          : Tr("topic"));
        channel->key = segments.back();
        for (std::size_t i = 0; i + 1 < segments.size(); ++i)
            channel->base.prefix += "/" + segments[i];
    } else if (mail) {
        if (const std::string problem = ReadMail(*p, segments, mailQuery, *channel);
            !problem.empty())
            return Problem(problem);
    } else if (scheme == "dingtalk" || scheme == "feishu") {
        // The secret before "@" (or as ?secret=); DingTalk's phone numbers to @ after the token.
        channel->key = authority;
        if (channel->secret.empty())
            channel->secret = PercentDecoded(p->userInfo);
        if (scheme == "dingtalk")
            channel->targets = segments;
        if (channel->key.empty())
            return missing(scheme == "dingtalk" ? "access token" : "hook token");
    } else if (scheme == "tgram") {
        channel->key = authority;
        channel->targets = segments;
        if (channel->key.empty())
            return missing(Tr("bot token"));
        if (channel->targets.empty())
            return missing(Tr("chat id"));
    } else {
        if (channel->key.empty())
            channel->key = authority;
        if (channel->key.empty())
            return missing(Tr("key"));
        if (scheme == "schan" && host.empty())
            if (const std::string sc3 = ServerChan3Host(channel->key); !sc3.empty())
                (void)ReadBase(sc3, channel->base);
    }
    // A key goes into a path or a query as it is: one that would change the request's shape
    // is no key.
    for (const std::string* key : {&channel->key, &channel->token})
        if (key->find_first_of("/?#&\r\n") != std::string::npos)
            return Problem(
                Tr("The key of this {1} URL holds a character no key has (/ ? # &).", form->name));
    return {.channel = std::move(channel), .problem = {}};
}

std::string MaskedUrl(std::string_view url) {
    const auto mask = [](std::string_view key) {
        return key.size() >= 12
                   ? std::string(key.substr(0, 2)) + "…" + std::string(key.substr(key.size() - 2))
                   : std::string("…");
    };
    const std::optional<UrlParts> p = PartsOf(url);
    if (!p)
        return "…";
    const ChannelForm* form = FindForm(p->scheme);
    std::string out = p->scheme + "://";
    if (!p->userInfo.empty())
        out += "…@";
    // The host is shown where the URL names one; a key sits there otherwise. As the parser
    // judges it: ntfy names its server only before a part of the path that is not empty.
    const std::vector<std::string_view> parts = Split(p->path, '/');
    const bool pathNamed =
        std::any_of(parts.begin(), parts.end(), [](std::string_view s) { return !s.empty(); });
    const bool hostFirst =
        form && (form->defaultBase.empty() || (form->scheme.starts_with("ntfy") && pathNamed));
    out += hostFirst ? std::string(p->authority) : mask(p->authority);
    for (const std::string_view s : parts)
        if (!s.empty())
            out += "/" + mask(s);
    if (!p->query.empty()) {
        std::string query;
        // Only the names this program reads are shown: any other may be a key itself.
        for (const std::string_view pair : Split(p->query, '&')) {
            const std::string name = Lower(pair.substr(0, std::min(pair.find('='), pair.size())));
            const bool known =
                name == "host" || name == "proxy" || name == "token" || name == "key";
            query += (query.empty() ? "?" : "&") + (known ? name + "=…" : std::string("…"));
        }
        out += query;
    }
    return out;
}

}  // namespace qelvo::app
