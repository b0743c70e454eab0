#include "web/RequestHeaders.h"

#include <string>

#include "platform/codepage/Ascii.h"
#include "text/GbkChar.h"
#include "web/TextOps.h"

namespace qelvo {

namespace {

constexpr const char* kCrLf = "\r\n";

// Raises an ASCII lower-case letter at the start of the name or after a "-"; the second
// byte of a double-byte character is never a "-" nor a letter here.
Text CapitaliseName(const Text& name) {
    std::string out = name.str();
    bool raise = true;
    for (std::size_t i = 0; i < out.size(); i = NextGbkChar(out, i)) {
        if (raise)
            out[i] = platform::codepage::ToAsciiUpper(out[i]);
        raise = out[i] == '-';
    }
    return Text(std::move(out));
}

// The URL as a header value: control bytes percent-encoded, byte by byte (a CR or LF after a
// lead byte still ends a line on the wire), so that the rest of a URL holding a line break
// cannot become a header line of its own.
Text OnOneLine(const Text& url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : url.view()) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return Text(std::move(out));
}

void AppendIfMissing(Text& headers, const char* presenceTest, const Text& line) {
    if (FindText(headers, presenceTest, 1, true) == -1)
        headers += kCrLf + line;
}

}  // namespace

Text NormalizeHeaderNames(const Text& headers) {
    std::string out;
    for (const Text& item : SplitText(headers, kCrLf)) {
        const int colon = FindText(item, ":");
        if (colon == -1)
            continue;
        if (!out.empty())
            out += kCrLf;
        out += CapitaliseName(TextLeft(item, colon - 1)).str();
        out += item.view().substr(static_cast<std::size_t>(colon) - 1);
    }
    return Text(std::move(out));
}

Text ChooseUserAgent(const Text& headers) {
    if (FindText(headers, "User-Agent:", 1, true) == -1)
        return Text(std::string(kDefaultUserAgent));
    const Text agent = TrimBlanks(TextBetween(headers + kCrLf, "User-Agent:", kCrLf));
    return agent.empty() ? ValueAfterColon(headers) : agent;
}

Text ValueAfterColon(const Text& text) {
    const int colon = FindText(text, ":");
    if (colon == -1)
        return {};
    return TrimBlanks(TextRight(text, static_cast<int>(text.size()) - colon));
}

void CompleteRequestHeaders(Text& headers, const Text& url, int method) {
    if (headers.empty())
        headers = "Accept: */*";
    AppendIfMissing(headers, "Accept:", "Accept: */*");
    AppendIfMissing(headers, "Referer:", "Referer: " + OnOneLine(url));
    AppendIfMissing(headers, "Accept-Language:", "Accept-Language: zh-cn");
    if (method == 1)
        AppendIfMissing(headers,
                        "Content-Type:", "Content-Type: application/x-www-form-urlencoded");
}

void AddCookieHeader(Text& headers, const std::optional<Text>& cookies) {
    if (!cookies || cookies->empty())
        return;
    if (FindText(*cookies, "Cookie:") != -1)
        headers += kCrLf + *cookies;
    else
        headers += kCrLf + ("Cookie: " + *cookies);
}

}  // namespace qelvo
