// The header lines that go on the wire, from arbitrary caller header text, cookie and URL,
// composed as WebAccess composes a request and then sanitised by the request layer.
//
// Input: a request's caller side (fuzz/support/RequestInput.h).
//
// Invariants, on the wire lines:
// - each is "name:value" with a token name and no CR, LF, NUL or other control byte but tab
//   (no header injection, no empty line that would end the block early);
// - no Content-Length or Transfer-Encoding line (the layer frames the body), exactly one
//   User-Agent line;
// - nothing is made up: every line but an added User-Agent line is a line of the composed
//   text, in its order, a blank value shortened to "Name:";
// - a cookie of printable text (no "Cookie:" of its own) reaches the wire as "Cookie: " and
//   the cookie;
// - what a redirect to another host keeps holds no Cookie, Authorization or Host line and is
//   the same lines otherwise; every library line named for suppression is one the lines lack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RequestInput.h"
#include "platform/internet/HeaderLines.h"
#include "web/RequestHeaders.h"
#include "web/TextOps.h"

namespace qelvo::fuzz {
namespace {

namespace detail = platform::internet::detail;

// Restated here rather than borrowed from the layer, so that a fault there is not shared.
bool IsTokenByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string LowerName(std::string_view line) {
    std::string name(line.substr(0, line.find(':')));
    for (char& c : name)
        c = Lower(c);
    return name;
}

bool Blank(std::string_view s) {
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

// The composed text's lines, cut at CR LF, CR and LF alike.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "|";
    return out;
}

void CheckWire(std::string_view composed, const std::vector<std::string>& wire) {
    const std::string shown = Joined(wire);
    int agents = 0;
    const std::vector<std::string_view> given = Lines(composed);
    std::size_t next = 0;  // the composed line the next wire line may come from
    for (const std::string& line : wire) {
        const std::size_t colon = line.find(':');
        FUZZ_CHECK(colon != std::string::npos && colon > 0, {"composed", composed},
                   {"wire", shown});
        for (std::size_t i = 0; i < colon; ++i)
            FUZZ_CHECK(IsTokenByte(static_cast<unsigned char>(line[i])), {"composed", composed},
                       {"line", line});
        for (unsigned char c : line)
            FUZZ_CHECK(!IsControl(c), {"composed", composed}, {"line", line});
        const std::string name = LowerName(line);
        FUZZ_CHECK(name != "content-length" && name != "transfer-encoding", {"composed", composed},
                   {"line", line});
        const bool agent = name == "user-agent";
        agents += agent;
        // A line of the composed text, or its "Name:" form; only an agent line may be new.
        std::size_t k = next;
        while (k < given.size() && given[k] != line &&
               !(given[k].starts_with(line) && line.back() == ':' &&
                 Blank(given[k].substr(line.size()))))
            ++k;
        if (k < given.size())
            next = k + 1;
        else
            FUZZ_CHECK(agent && &line == &wire.front(), {"composed", composed}, {"line", line},
                       {"wire", shown});
    }
    FUZZ_CHECK(agents == 1, {"composed", composed}, {"wire", shown});

    const std::vector<std::string> kept = detail::WithoutCredentials(wire);
    std::vector<std::string> expected;
    for (const std::string& line : wire) {
        const std::string name = LowerName(line);
        if (name != "cookie" && name != "authorization" && name != "host")
            expected.push_back(line);
    }
    FUZZ_CHECK(kept == expected, {"wire", shown}, {"kept", Joined(kept)});
    for (const std::string& name : detail::LibraryLinesToSuppress(wire)) {
        for (const std::string& line : wire)
            FUZZ_CHECK(LowerName(line) != LowerName(name + ":"), {"wire", shown},
                       {"suppressed", name});
    }
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    fuzz::FuzzInput in(data, size);
    const auto [normalize, complete, method, headers, cookie, url] = fuzz::RequestInput::Read(in);

    // As WebAccess composes a request.
    Text working = normalize ? NormalizeHeaderNames(headers) : headers;
    const Text agent = ChooseUserAgent(working);
    if (complete)
        CompleteRequestHeaders(working, url, method);
    AddCookieHeader(working, cookie);

    const std::vector<std::string> wire =
        platform::internet::detail::WireHeaderLines(working.view(), agent.view());
    fuzz::CheckWire(working.view(), wire);

    if (cookie && !fuzz::Blank(cookie->view()) && FindText(*cookie, "Cookie:") == -1) {
        bool printable = true;
        for (unsigned char c : cookie->view())
            printable = printable && !fuzz::IsControl(c);
        const std::string line = "Cookie: " + cookie->str();
        bool found = false;
        for (const std::string& w : wire)
            found = found || w == line;
        FUZZ_CHECK(!printable || found, {"cookie", cookie->view()}, {"wire", fuzz::Joined(wire)});
    }
    return 0;
}
