#include "app/cookie/CookieForms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/cookie/ShellWords.h"
#include "platform/codepage/Ascii.h"

namespace qelvo::app {

namespace {

using platform::codepage::EqualIgnoringAsciiCase;
using platform::codepage::IsControlByte;
using platform::codepage::ToAsciiLower;

constexpr std::string_view kForms =
    "one line of text (the name=value pairs of the Cookie header's value), a \"Cookie:\" line, "
    "a Copy as cURL command, a cookies.txt file, or a cookie editor's JSON export";

// Containers in a JSON export nest two deep; anything past this is not one.
constexpr int kMaxJsonDepth = 32;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSpace(char c) {
    return IsBlank(c) || c == '\n' || c == '\r';
}

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string lower(s);
    for (char& c : lower)
        c = ToAsciiLower(c);
    return lower;
}

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualIgnoringAsciiCase(s.substr(0, prefix.size()), prefix);
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool HasControlByte(std::string_view s) {
    for (char c : s)
        if (IsControlByte(c))
            return true;
    return false;
}

FormCookie Refused(CookieForm form, std::string problem) {
    FormCookie refused;
    refused.form = form;
    refused.problem = std::move(problem);
    return refused;
}

// The name=value pairs of a Cookie header's value.
std::size_t CountPairs(std::string_view cookie) {
    std::size_t pairs = 0;
    while (!cookie.empty()) {
        const std::size_t end = cookie.find(';');
        if (!TrimBlanks(cookie.substr(0, end)).empty())
            ++pairs;
        cookie.remove_prefix(end == std::string_view::npos ? cookie.size() : end + 1);
    }
    return pairs;
}

// A cookie of a cookies.txt file or a JSON export, as the browser kept it.
struct KeptCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path;
    bool hostOnly = false;
    bool secure = false;
    std::optional<std::int64_t> expires;  // none: a session cookie
};

// RFC 6265 5.1.3: a host name matches itself and its parent domains; an IP address only itself.
bool DomainMatches(std::string_view host, std::string_view domain) {
    if (host == domain)
        return true;
    const bool address = host.find_first_not_of("0123456789.") == std::string_view::npos;
    return !address && host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

// RFC 6265 5.1.4.
bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath)
        return true;
    return requestPath.starts_with(cookiePath) &&
           (cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/');
}

bool Receives(const CookieTarget& target, const KeptCookie& cookie) {
    std::string domain = Lower(cookie.domain);
    if (domain.starts_with('.'))
        domain.erase(0, 1);
    if (domain.empty())
        return false;
    if (cookie.hostOnly ? target.host != domain : !DomainMatches(target.host, domain))
        return false;
    if (cookie.secure && !target.https)
        return false;
    // A path that is not one is the default-path of a cookie set by a page at the root.
    const std::string_view path =
        cookie.path.starts_with('/') ? std::string_view(cookie.path) : std::string_view("/");
    for (const std::string& requestPath : target.paths)
        if (!PathMatches(requestPath, path))
            return false;
    return true;
}

// The cookies of a file form offered one by one: those the target receives make the cookie.
class Taking {
  public:
    Taking(CookieForm form, const CookieTarget& target, std::int64_t now)
        : form_(form), target_(target), now_(now) {}

    // False when the cookie cannot be taken; Result() then says why.
    bool Offer(const KeptCookie& cookie) {
        ++offered_;
        if (cookie.expires && *cookie.expires <= now_) {
            ++expired_;
            return true;
        }
        if (!Receives(target_, cookie))
            return true;
        // A browser never holds such a cookie; sent, it would end the header or split a pair.
        if (HasControlByte(cookie.name) || HasControlByte(cookie.value) ||
            cookie.name.find(';') != std::string::npos ||
            cookie.value.find(';') != std::string::npos) {
            problem_ = "has a control byte or a \";\" in the name or value of its cookie number " +
                       std::to_string(offered_);
            return false;
        }
        if (!cookie_.empty())
            cookie_ += "; ";
        // RFC 6265bis: a cookie without a name is sent as its value alone.
        cookie_ += cookie.name.empty() ? cookie.value : cookie.name + "=" + cookie.value;
        ++taken_;
        if (cookie.expires && (!expires_ || *cookie.expires < *expires_))
            expires_ = cookie.expires;
        if (cookie_.size() > kMaxCookieBytes) {
            problem_ = "holds more than " + std::to_string((kMaxCookieBytes + 1) / 1024) +
                       " KiB of cookies for " + target_.host + ": not one session's cookie";
            return false;
        }
        return true;
    }

    FormCookie Result() {
        if (!problem_.empty())
            return Refused(form_, problem_);
        if (taken_ == 0) {
            const std::string file = form_ == CookieForm::kJson ? "is a cookie editor's JSON export"
                                                                : "is a cookies.txt file";
            if (offered_ == 0)
                return Refused(form_, file + " that holds no cookie");
            std::string why = std::to_string(offered_) + (offered_ == 1 ? " cookie" : " cookies");
            if (expired_ > 0)
                why += ", " + std::to_string(expired_) + " of them expired";
            return Refused(form_, file + " without a cookie that " + target_.host + " receives (" +
                                      why + "): export the cookies while logged in to its website");
        }
        FormCookie result;
        result.cookie = std::move(cookie_);
        result.form = form_;
        result.taken = taken_;
        result.offered = offered_;
        result.dated = true;
        result.expires = expires_;
        return result;
    }

  private:
    CookieForm form_;
    const CookieTarget& target_;
    std::int64_t now_;
    std::string cookie_;
    std::string problem_;
    std::size_t offered_ = 0;
    std::size_t expired_ = 0;
    std::size_t taken_ = 0;
    std::optional<std::int64_t> expires_;
};

// Whole seconds, clamped far beyond any real date; nullopt for no number.
std::optional<std::int64_t> Seconds(double value) {
    constexpr double kFar = 1e13;  // about the year 318,000
    if (std::isnan(value))
        return std::nullopt;
    return static_cast<std::int64_t>(std::floor(std::fmax(-kFar, std::fmin(kFar, value))));
}

// Seconds as a cookies.txt writes them ("1767225600", "-1", "1767225600.5"); nullopt for
// anything else.
std::optional<std::int64_t> SecondsField(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t digits = i;
    double value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    if (i == digits)
        return std::nullopt;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == fraction)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    return Seconds(text.starts_with('-') ? -value : value);
}

// ---- cookies.txt --------------------------------------------------------------------------

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

std::optional<bool> Flag(std::string_view field) {
    if (EqualIgnoringAsciiCase(field, "TRUE"))
        return true;
    if (EqualIgnoringAsciiCase(field, "FALSE"))
        return false;
    return std::nullopt;
}

// domain, subdomains too, path, https only, expiry (0: the session), name, value; by tabs.
std::optional<KeptCookie> CookiesTxtLine(std::string_view line) {
    std::string_view fields[7];
    for (std::size_t k = 0; k < 7; ++k) {
        const std::size_t tab = line.find('\t');
        if ((tab == std::string_view::npos) != (k == 6))
            return std::nullopt;
        fields[k] = line.substr(0, tab);
        line.remove_prefix(k == 6 ? line.size() : tab + 1);
    }
    const std::optional<bool> subdomains = Flag(fields[1]);
    const std::optional<bool> secure = Flag(fields[3]);
    const std::optional<std::int64_t> expires = SecondsField(fields[4]);
    if (fields[0].empty() || !subdomains || !secure || !expires)
        return std::nullopt;
    KeptCookie cookie;
    cookie.domain = fields[0];
    cookie.hostOnly = !*subdomains;
    cookie.path = fields[2];
    cookie.secure = *secure;
    if (*expires > 0)
        cookie.expires = expires;
    cookie.name = fields[5];
    cookie.value = fields[6];
    return cookie;
}

// nullopt when `text` is not a cookies.txt file: neither its heading nor a cookie line before
// the first line of anything else.
std::optional<FormCookie> FromCookiesTxt(std::string_view text, const CookieTarget& target,
                                         std::int64_t now) {
    Taking taking(CookieForm::kCookiesTxt, target, now);
    bool known = false;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (TrimBlanks(line).empty())
            continue;
        if (line.starts_with(kHttpOnlyPrefix)) {
            line.remove_prefix(kHttpOnlyPrefix.size());
        } else if (line.starts_with('#')) {
            known = known || line.starts_with("# Netscape HTTP Cookie File") ||
                    line.starts_with("# HTTP Cookie File");
            continue;
        }
        const std::optional<KeptCookie> cookie = CookiesTxtLine(line);
        if (!cookie) {
            if (!known)
                return std::nullopt;
            return Refused(CookieForm::kCookiesTxt,
                           "is a cookies.txt file whose line " + std::to_string(number) +
                               " is not a cookie (seven fields separated by tabs: domain, "
                               "subdomains TRUE or FALSE, path, https only TRUE or FALSE, "
                               "expiry, name, value)");
        }
        known = true;
        if (!taking.Offer(*cookie))
            break;
    }
    if (!known)
        return std::nullopt;
    return taking.Result();
}

// ---- JSON ----------------------------------------------------------------------------------

// A reader of the few JSON shapes an export has, bounded in depth; every value is checked as
// JSON (RFC 8259) even where it is skipped.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    [[nodiscard]] const std::string& Error() const { return error_; }

    bool Fail(std::string_view what) {
        if (error_.empty())
            error_ = std::string(what) +
                     (i_ < s_.size() ? " at byte " + std::to_string(i_ + 1) : " at its end");
        return false;
    }

    char Peek() {
        while (i_ < s_.size() && IsSpace(s_[i_]))
            ++i_;
        return i_ < s_.size() ? s_[i_] : '\0';
    }

    bool Eat(char c) {
        if (Peek() != c)
            return false;
        ++i_;
        return true;
    }

    bool AtEnd() { return Peek() == '\0' && i_ == s_.size(); }

    // A string into `out` (UTF-8), or skipped when `out` is null.
    bool String(std::string* out) {
        if (!Eat('"'))
            return Fail("expected a string");
        for (;;) {
            if (i_ >= s_.size())
                return Fail("a string that is not closed");
            const char c = s_[i_++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character in a string");
            if (c != '\\') {
                if (out)
                    *out += c;
                continue;
            }
            if (i_ >= s_.size())
                return Fail("a string that is not closed");
            const char e = s_[i_++];
            constexpr std::string_view kFrom = "\"\\/bfnrt";
            constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
            if (const std::size_t k = kFrom.find(e); k != std::string_view::npos) {
                if (out)
                    *out += kTo[k];
                continue;
            }
            if (e != 'u')
                return Fail("an unknown escape in a string");
            std::uint32_t code = 0;
            if (!Hex4(code))
                return false;
            // A surrogate pair is one character; a lone half is none.
            if (code >= 0xD800 && code <= 0xDBFF && s_.substr(i_).starts_with("\\u")) {
                const std::size_t at = i_;
                i_ += 2;
                std::uint32_t low = 0;
                if (!Hex4(low))
                    return false;
                if (low >= 0xDC00 && low <= 0xDFFF)
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                else
                    i_ = at;
            }
            if (out)
                AppendUtf8(*out, code);
        }
    }

    // A number (RFC 8259's grammar) into `out`, or skipped when `out` is null.
    bool Number(double* out) {
        Peek();
        const std::size_t start = i_;
        bool negative = false;
        if (i_ < s_.size() && s_[i_] == '-') {
            negative = true;
            ++i_;
        }
        double value = 0;
        const std::size_t whole = i_;
        while (i_ < s_.size() && IsDigit(s_[i_]))
            value = value * 10 + (s_[i_++] - '0');
        if (i_ == whole || (s_[whole] == '0' && i_ - whole > 1)) {
            i_ = start;
            return Fail("expected a number");
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            const std::size_t fraction = ++i_;
            double scale = 0.1;
            for (; i_ < s_.size() && IsDigit(s_[i_]); ++i_, scale /= 10)
                value += (s_[i_] - '0') * scale;
            if (i_ == fraction)
                return Fail("expected a digit");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            bool down = false;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
                down = s_[i_++] == '-';
            const std::size_t digits = i_;
            int exponent = 0;
            for (; i_ < s_.size() && IsDigit(s_[i_]); ++i_)
                exponent = std::min(exponent * 10 + (s_[i_] - '0'), 1000);
            if (i_ == digits)
                return Fail("expected a digit");
            value *= std::pow(10.0, down ? -exponent : exponent);
        }
        if (out)
            *out = negative ? -value : value;
        return true;
    }

    bool Bool(bool* out) {
        if (Word("true")) {
            *out = true;
            return true;
        }
        if (Word("false")) {
            *out = false;
            return true;
        }
        return Fail("expected true or false");
    }

    // Any value, checked and dropped.
    bool Skip(int depth) {
        if (depth > kMaxJsonDepth)
            return Fail("values nested too deep");
        const char c = Peek();
        if (c == '"')
            return String(nullptr);
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++i_;
            if (Eat(close))
                return true;
            do {
                if (c == '{' && !(String(nullptr) && Colon()))
                    return false;
                if (!Skip(depth + 1))
                    return false;
            } while (Eat(','));
            return Eat(close) ||
                   Fail(c == '{' ? "expected \",\" or \"}\"" : "expected \",\" or \"]\"");
        }
        if (c == 't' || c == 'f') {
            bool ignored = false;
            return Bool(&ignored);
        }
        if (c == 'n')
            return Word("null") || Fail("expected a value");
        return Number(nullptr);
    }

    bool Colon() { return Eat(':') || Fail("expected \":\""); }

    bool Word(std::string_view word) {
        Peek();
        if (!s_.substr(i_).starts_with(word))
            return false;
        i_ += word.size();
        return true;
    }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    bool Hex4(std::uint32_t& code) {
        for (int k = 0; k < 4; ++k) {
            if (i_ >= s_.size())
                return Fail("a string that is not closed");
            const char h = s_[i_++];
            const int digit = IsDigit(h)             ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return Fail("a \\u escape without four hex digits");
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::string error_;
};

// One element of the array; false with the reader's error when it is not a cookie object.
bool JsonCookie(JsonReader& json, KeptCookie& cookie) {
    if (!json.Eat('{'))
        return json.Fail("expected a cookie object");
    bool named = false;
    bool valued = false;
    std::optional<bool> hostOnly;
    bool session = false;
    std::optional<double> expirationDate;
    std::optional<double> expires;
    if (!json.Eat('}')) {
        do {
            std::string key;
            if (!json.String(&key) || !json.Colon())
                return false;
            bool ok = true;
            if (key == "name") {
                cookie.name.clear();
                ok = json.String(&cookie.name);
                named = true;
            } else if (key == "value") {
                cookie.value.clear();
                ok = json.String(&cookie.value);
                valued = true;
            } else if (key == "domain") {
                cookie.domain.clear();
                ok = json.String(&cookie.domain);
            } else if (key == "path") {
                cookie.path.clear();
                ok = json.String(&cookie.path);
            } else if (key == "hostOnly") {
                bool flag = false;
                ok = json.Bool(&flag);
                hostOnly = flag;
            } else if (key == "secure") {
                ok = json.Bool(&cookie.secure);
            } else if (key == "session") {
                ok = json.Bool(&session);
            } else if ((key == "expirationDate" || key == "expires") &&
                       (json.Peek() == '-' || (json.Peek() >= '0' && json.Peek() <= '9'))) {
                double seconds = 0;
                ok = json.Number(&seconds);
                (key == "expires" ? expires : expirationDate) = seconds;
            } else {
                ok = json.Skip(2);  // a date as text, null, or a member of no interest
            }
            if (!ok)
                return false;
        } while (json.Eat(','));
        if (!json.Eat('}'))
            return json.Fail("expected \",\" or \"}\"");
    }
    if (!named || !valued)
        return json.Fail("a cookie object without \"name\" and \"value\"");
    // Exports without the flag write a domain cookie's domain with its leading dot.
    cookie.hostOnly = hostOnly ? *hostOnly : !cookie.domain.starts_with('.');
    // A session cookie is written without a date, or with 0 or -1.
    const std::optional<double> date = expirationDate ? expirationDate : expires;
    cookie.expires.reset();
    if (!session && date && *date > 0)
        cookie.expires = Seconds(*date);
    return true;
}

FormCookie FromJson(std::string_view text, const CookieTarget& target, std::int64_t now) {
    const auto malformed = [](const JsonReader& json) {
        return Refused(
            CookieForm::kJson,
            "is not a cookie editor's JSON export (an array of cookie objects): " + json.Error());
    };
    JsonReader json(text);
    if (json.Peek() == '{')
        return Refused(CookieForm::kJson,
                       "is a JSON object, not a cookie editor's export (an array of cookie "
                       "objects, [{\"name\": …, \"value\": …, \"domain\": …}, …])");
    Taking taking(CookieForm::kJson, target, now);
    json.Eat('[');
    if (!json.Eat(']')) {
        do {
            KeptCookie cookie;
            if (!JsonCookie(json, cookie))
                return malformed(json);
            if (!taking.Offer(cookie))
                return taking.Result();
        } while (json.Eat(','));
        if (!json.Eat(']')) {
            json.Fail("expected \",\" or \"]\"");
            return malformed(json);
        }
    }
    if (!json.AtEnd()) {
        json.Fail("more after the array");
        return malformed(json);
    }
    return taking.Result();
}

// ---- cURL ----------------------------------------------------------------------------------

bool IsCurlWord(std::string_view word) {
    return EqualIgnoringAsciiCase(word, "curl") || EqualIgnoringAsciiCase(word, "curl.exe");
}

bool StartsWithCurl(std::string_view text) {
    for (std::string_view name : {"curl.exe", "curl"})
        if (StartsWithIgnoringCase(text, name) &&
            (text.size() == name.size() || IsSpace(text[name.size()])))
            return true;
    return false;
}

FormCookie FromCurl(std::string_view text) {
    const ShellWords words = SplitShellWords(text);
    if (words.unclosed)
        return Refused(CookieForm::kCurl, "is a cURL command with a quote that is not closed");
    std::string cookie;
    const auto add = [&cookie](std::string_view part) {
        part = TrimBlanks(part);
        if (part.empty())
            return;
        if (!cookie.empty())
            cookie += "; ";
        cookie += part;
    };
    const std::vector<std::string>& w = words.words;
    if (w.empty() || !IsCurlWord(w[0]))
        return Refused(CookieForm::kCurl, "is not a cURL command");
    for (std::size_t k = 1; k < w.size(); ++k) {
        const std::string& word = w[k];
        std::string_view header;
        std::string_view cookieOption;
        const bool next = k + 1 < w.size();
        if ((word == "-H" || word == "--header") && next)
            header = w[++k];
        else if (word.starts_with("-H") && word.size() > 2)
            header = std::string_view(word).substr(2);
        else if ((word == "-b" || word == "--cookie") && next)
            cookieOption = w[++k];
        else if (word.starts_with("-b") && word.size() > 2)
            cookieOption = std::string_view(word).substr(2);
        const std::size_t colon = header.find(':');
        if (colon != std::string_view::npos &&
            EqualIgnoringAsciiCase(TrimBlanks(header.substr(0, colon)), "cookie"))
            add(header.substr(colon + 1));
        // Without "=" curl reads the cookies from that file, which is not here.
        if (cookieOption.find('=') != std::string_view::npos)
            add(cookieOption);
    }
    if (CountPairs(cookie) == 0)
        return Refused(CookieForm::kCurl,
                       "is a cURL command without a cookie (no -H 'Cookie: …', no -b): copy it "
                       "from a request to the service's API host while logged in");
    if (HasControlByte(cookie))
        return Refused(CookieForm::kCurl, "is a cURL command whose cookie holds a control byte");
    FormCookie result;
    result.form = CookieForm::kCurl;
    result.taken = result.offered = CountPairs(cookie);
    result.cookie = std::move(cookie);
    return result;
}

// ---- bare cookie and header line ---------------------------------------------------------

FormCookie Plain(CookieForm form, std::string_view cookie) {
    FormCookie result;
    result.form = form;
    result.taken = result.offered = CountPairs(cookie);
    result.cookie = std::string(cookie);
    return result;
}

FormCookie FromBare(std::string_view bytes) {
    // The line's break, and one empty line after it that an editor left.
    for (int i = 0; i < 2 && bytes.ends_with('\n'); ++i)
        bytes.remove_suffix(bytes.ends_with("\r\n") ? 2 : 1);
    // A cookie never begins or ends with a blank: those are what the copy took along.
    bytes = TrimBlanks(bytes);
    if (HasLineBreak(bytes))
        return Refused(CookieForm::kBare,
                       "is none of the forms a cookie comes in: " + std::string(kForms));
    if (HasControlByte(bytes))
        return Refused(CookieForm::kBare,
                       "holds a line break or a control byte: a cookie is one line of text");
    return Plain(CookieForm::kBare, bytes);
}

FormCookie FromHeaderLine(std::string_view line) {
    const std::string_view cookie = TrimBlanks(line.substr(line.find(':') + 1));
    if (CountPairs(cookie) == 0)
        return Refused(CookieForm::kHeaderLine, "is a \"Cookie:\" line without a cookie");
    if (HasControlByte(cookie))
        return Refused(CookieForm::kHeaderLine,
                       "holds a line break or a control byte: a cookie is one line of text");
    return Plain(CookieForm::kHeaderLine, cookie);
}

std::string Plural(std::size_t n, std::string_view one) {
    return std::to_string(n) + " " + std::string(one) + (n == 1 ? "" : "s");
}

}  // namespace

CookieTarget CookieTargetOf(std::string_view base, const std::vector<std::string_view>& paths) {
    CookieTarget target;
    const std::size_t scheme = base.find("://");
    if (scheme != std::string_view::npos) {
        target.https = EqualIgnoringAsciiCase(base.substr(0, scheme), "https");
        base.remove_prefix(scheme + 3);
    }
    target.host = Lower(base.substr(0, base.find_first_of(":/")));
    for (std::string_view path : paths)
        target.paths.emplace_back(path.substr(0, path.find('?')));
    return target;
}

namespace {

FormCookie AnyForm(std::string_view text, const CookieTarget& target, std::int64_t now) {
    const std::string_view whole = TrimSpace(text);
    if (whole.empty())
        return Refused(CookieForm::kBare, "is empty");
    if (whole.starts_with('[') || whole.starts_with('{'))
        return FromJson(whole, target, now);
    if (StartsWithCurl(whole))
        return FromCurl(whole);
    if (StartsWithIgnoringCase(whole, "cookie:") && !HasLineBreak(whole))
        return FromHeaderLine(whole);
    if (std::optional<FormCookie> file = FromCookiesTxt(whole, target, now))
        return *std::move(file);
    return FromBare(text);
}

}  // namespace

FormCookie CookieFromForms(std::string_view text, const CookieTarget& target, std::int64_t now) {
    FormCookie got = AnyForm(text, target, now);
    if (got.problem.empty() && got.cookie.size() > kMaxCookieBytes)
        return Refused(got.form, (got.form == CookieForm::kBare ? "is" : "gives a cookie") +
                                     std::string(" larger than ") +
                                     std::to_string((kMaxCookieBytes + 1) / 1024) +
                                     " KiB: not one session's cookie");
    if (!got.problem.empty() || got.form == CookieForm::kBare)
        return got;
    // The cookie is stored and read back as a bare one, and must read back as itself.
    const FormCookie again = AnyForm(got.cookie, target, now);
    if (again.form != CookieForm::kBare || !again.problem.empty() || again.cookie != got.cookie)
        return Refused(got.form,
                       "gives a cookie no browser sends: it starts or ends with a blank, or "
                       "starts as another form does");
    return got;
}

std::string TakenInWords(const FormCookie& taken, const CookieTarget& target) {
    switch (taken.form) {
        case CookieForm::kBare:
            return {};
        case CookieForm::kHeaderLine:
            return "took " + Plural(taken.taken, "cookie") + " from the Cookie: line";
        case CookieForm::kCurl:
            return "took " + Plural(taken.taken, "cookie") + " from the cURL command";
        case CookieForm::kCookiesTxt:
        case CookieForm::kJson:
            break;
    }
    std::string words =
        "took " + std::to_string(taken.taken) + " of " + Plural(taken.offered, "cookie") +
        (taken.form == CookieForm::kJson ? " from the JSON export" : " from the cookies.txt file") +
        " (those " + target.host + " receives), ";
    words += taken.expires ? "the first expiring " + UtcMinute(*taken.expires)
                           : std::string("all ending with the browser session");
    return words;
}

std::string UtcMinute(std::int64_t seconds) {
    using namespace std::chrono;
    constexpr std::int64_t kLast = 253402300799;  // 9999-12-31 23:59:59
    const sys_seconds at{std::chrono::seconds(std::max<std::int64_t>(0, std::min(seconds, kLast)))};
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss time(at - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
    return text;
}

}  // namespace qelvo::app
