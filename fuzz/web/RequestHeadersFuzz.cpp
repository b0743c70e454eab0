// Header composition as a request does it, on arbitrary header text, cookie and URL.
//
// Input: a request's caller side (fuzz/support/RequestInput.h).
//
// Invariants:
// - normalised text: CR LF lines, none empty, each holding ":", each the input line it came
//   from with only ASCII letters of the name raised, none of them lower-case where a name or a
//   "-"-separated part of it begins; normalising again changes nothing;
// - the agent is the default when no "User-Agent:" is there, else a blank-trimmed part of the
//   text;
// - the composed text is exactly: the (normalised) caller text, then each default it lacked
//   after CR LF in the fixed order (the Referer's URL with its control bytes percent-encoded,
//   so no default line holds a control byte), then CR LF and the cookie line; nothing else is
//   added, and completing it a second time adds nothing.
// The composed text is not yet what goes on the wire: a cookie holding line breaks passes
// through here as the user pasted it, and the internet layer's line filter takes it from
// there.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/support/Characters.h"
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/RequestInput.h"
#include "web/RequestHeaders.h"
#include "web/TextOps.h"

namespace qelvo::fuzz {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Control bytes as %XX, everything else as it is.
std::string ControlsEncoded(std::string_view url) {
    std::string out;
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool Has(const Text& text, const char* name) {
    return FindText(text, name, 1, true) != -1;
}

void CheckNormalized(const Text& input, const Text& normalized) {
    std::vector<Text> kept;
    for (const Text& line : SplitText(input, "\r\n")) {
        if (FindText(line, ":") != -1)
            kept.push_back(line);
    }
    const std::vector<Text> lines = SplitText(normalized, "\r\n");
    std::string rejoined;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        FUZZ_CHECK(!lines[k].empty(), {"input", input.view()}, {"normalized", normalized.view()});
        rejoined += (k > 0 ? "\r\n" : "") + lines[k].str();
    }
    FUZZ_CHECK(rejoined == normalized.str(), {"input", input.view()},
               {"normalized", normalized.view()});
    FUZZ_CHECK(lines.size() == kept.size(), {"input", input.view()},
               {"normalized", normalized.view()});
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string_view in = kept[k].view(), out = lines[k].view();
        const auto colon = static_cast<std::size_t>(FindText(lines[k], ":")) - 1;
        FUZZ_CHECK(out.size() == in.size() && out.substr(colon) == in.substr(colon), {"line", in},
                   {"normalized", out});
        const std::vector<bool> starts = CharacterStarts(out.substr(0, colon));
        bool begins = true;  // a name, or a part after "-", begins here
        for (std::size_t i = 0; i < colon; ++i) {
            const auto a = static_cast<unsigned char>(in[i]),
                       b = static_cast<unsigned char>(out[i]);
            FUZZ_CHECK(a == b || (a >= 'a' && a <= 'z' && b == a - 32), {"line", in},
                       {"normalized", out});
            if (!starts[i])
                continue;
            FUZZ_CHECK(!(begins && b >= 'a' && b <= 'z'), {"line", in}, {"normalized", out});
            begins = b == '-';
        }
    }
    FUZZ_CHECK(NormalizeHeaderNames(normalized) == normalized, {"normalized", normalized.view()});
}

void CheckAgent(const Text& headers) {
    const Text agent = ChooseUserAgent(headers);
    if (!Has(headers, "User-Agent:")) {
        FUZZ_CHECK(agent.view() == kDefaultUserAgent, {"headers", headers.view()},
                   {"agent", agent.view()});
        return;
    }
    FUZZ_CHECK(TrimBlanks(agent) == agent, {"agent", agent.view()});
    FUZZ_CHECK(headers.view().find(agent.view()) != std::string_view::npos,
               {"headers", headers.view()}, {"agent", agent.view()});
}

// Takes `piece` off the front of `rest` when it is there.
bool Take(std::string_view& rest, std::string_view piece) {
    if (!rest.starts_with(piece))
        return false;
    rest.remove_prefix(piece.size());
    return true;
}

void CheckComposed(const Text& working, const Text& url, int method, bool complete,
                   const std::optional<Text>& cookie) {
    Text composed = working;
    if (complete)
        CompleteRequestHeaders(composed, url, method);
    const Text completed = composed;
    AddCookieHeader(composed, cookie);

    std::string_view rest = composed.view();
    // The caller's text first, or the Accept default standing in for an empty one.
    FUZZ_CHECK(Take(rest, working.view()), {"working", working.view()},
               {"composed", composed.view()});
    const bool wasEmpty = working.empty();
    if (complete) {
        const Text referer("Referer: " + ControlsEncoded(url.view()));
        const std::string content = "Content-Type: application/x-www-form-urlencoded";
        FUZZ_CHECK(wasEmpty ? Take(rest, "Accept: */*") : true, {"composed", composed.view()});
        const Text start = wasEmpty ? Text("Accept: */*") : working;
        Text sofar = start;
        // Each default in order, present exactly when the text lacked it at that step.
        const std::pair<const char*, std::string> defaults[] = {
            {"Accept:", "Accept: */*"},
            {"Referer:", referer.str()},
            {"Accept-Language:", "Accept-Language: zh-cn"},
            {"Content-Type:", method == 1 ? content : std::string()},
        };
        for (const auto& [test, line] : defaults) {
            if (line.empty() || Has(sofar, test))
                continue;
            for (unsigned char c : line)
                FUZZ_CHECK(c >= 0x20 && c != 0x7F, {"default line", line});
            const std::string piece = std::string(kCrLf) + line;
            FUZZ_CHECK(Take(rest, piece), {"working", working.view()}, {"missing", piece},
                       {"composed", composed.view()});
            sofar += Text(piece);
        }
        FUZZ_CHECK(Has(completed, "Accept:") && Has(completed, "Referer:") &&
                       Has(completed, "Accept-Language:") &&
                       (method != 1 || Has(completed, "Content-Type:")),
                   {"completed", completed.view()});
        Text again = completed;
        CompleteRequestHeaders(again, url, method);
        FUZZ_CHECK(again == completed, {"completed", completed.view()}, {"again", again.view()});
    }
    if (cookie && !cookie->empty()) {
        const std::string line =
            FindText(*cookie, "Cookie:") != -1 ? cookie->str() : "Cookie: " + cookie->str();
        FUZZ_CHECK(Take(rest, std::string(kCrLf) + line), {"cookie", cookie->view()},
                   {"composed", composed.view()});
    }
    FUZZ_CHECK(rest.empty(), {"composed", composed.view()}, {"left over", rest});
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    fuzz::FuzzInput in(data, size);
    const auto [normalize, complete, method, headers, cookie, url] = fuzz::RequestInput::Read(in);

    Text working = headers;
    if (normalize) {
        working = NormalizeHeaderNames(headers);
        fuzz::CheckNormalized(headers, working);
    }
    fuzz::CheckAgent(working);
    fuzz::CheckComposed(working, url, method, complete, cookie);
    return 0;
}
