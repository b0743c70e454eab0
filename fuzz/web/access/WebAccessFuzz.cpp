// WebAccess against answers the input describes, sent by a loopback server in this process.
//
// Input: a flag byte (bit 0 no redirects, bit 1 cookies given, bits 4-6 method; bits 2, 3 and
// 7 all set: the server keeps the connection open after answering, which costs the client a
// stall time-out whenever the answer has no length, so it is kept rare), a pacing byte (non-zero:
// each answer is written in a few pieces), the URL's path, the caller's header text and cookie text
// as three NUL-ended fields, then up to four answers, served in order to the requests of the call
// (the last one again for any further request). An answer is a mode byte and NUL-separated fields:
//   mode % 4 == 0  raw: one field, written as it stands;
//   mode % 4 == 1  status line, header lines (as written), body; Content-Length framing;
//   mode % 4 == 2  the same, chunked (chunks of 1 + mode / 4 bytes);
//   mode % 4 == 3  the same, no length: the body ends when the server closes.
// A redirect is an answer with a 3xx status line and a Location such as "/next".
//
// Invariants:
// - the call returns within the layer's limits (short test time-outs set below);
// - the body is no longer than what the server wrote;
// - every line of the response header block is a line the server wrote;
// - the response cookies are exactly those the block's Set-Cookie lines hold, merged with the
//   request cookies when those were given (and the request cookies receive the same list);
// - every request the server received has a well-formed request line and header lines,
//   whatever the path, the caller's header text and cookie held (no line break, NUL or other
//   control byte gets onto the wire inside a line, no line without a token name before its ":"),
//   and every header line is one the request composes or the caller's header text or cookie
//   names: nothing from the URL or an answer (a redirect's Location) becomes a header line.
// An input without answers gets a server that hangs up without a word.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/support/FuzzInput.h"
#include "platform/internet/Internet.h"
#include "platform/internet/InternetTesting.h"
#include "tests/support/Loopback.h"
#include "tests/support/TestServer.h"
#include "web/Cookies.h"
#include "web/TextOps.h"
#include "web/WebAccess.h"

namespace qelvo::fuzz {
namespace {

namespace net = platform::internet;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxAnswers = 4;
constexpr int kCallsPerServer = 1000;  // a server records every request: start afresh now and then
const net::Timeouts kTimeouts{std::chrono::milliseconds(1000), std::chrono::seconds(1),
                              std::chrono::milliseconds(3000)};
// Connect, then the whole exchange, plus room for a loaded machine.
constexpr auto kCallLimit = std::chrono::milliseconds(1000 + 3000 + 3000);

// What the server answers during the current call, and what it saw.
struct Exchange {
    std::mutex mutex;
    std::vector<std::string> answers;
    bool keepOpen = false;
    std::size_t pace = 0;
    std::size_t served = 0;
    std::string written;       // every answer byte written during the call
    std::string badRequest;    // the first request that was not well-formed
    std::string callerText;    // the caller's header text and cookie, lower-cased
    std::uint64_t marker = 0;  // the last marker request seen (see Drain)
};

std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return out;
}

// A header name the request may carry: one it composes itself, or one the caller wrote.
bool Expected(std::string_view name, const std::string& callerText) {
    static constexpr std::string_view kComposed[] = {
        "host",         "user-agent",     "accept", "referer", "accept-language",
        "content-type", "content-length", "cookie",
    };
    const std::string lower = Lowered(name);
    for (std::string_view n : kComposed) {
        if (lower == n)
            return true;
    }
    return callerText.find(lower + ":") != std::string::npos;
}

Exchange& Current() {
    static Exchange exchange;
    return exchange;
}

bool IsTokenChar(unsigned char c) {
    return c > 0x20 && c < 0x7F &&
           std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

// Request line "VERB target HTTP/1.x", then "Name: value" lines without control bytes (tab
// allowed in values), then the empty line.
bool WellFormed(std::string_view request, const std::string& callerText) {
    const std::size_t end = request.find("\r\n\r\n");
    if (end == std::string_view::npos)
        return false;
    std::string_view head = request.substr(0, end + 2);
    bool first = true;
    while (!head.empty()) {
        const std::size_t eol = head.find("\r\n");
        const std::string_view line = head.substr(0, eol);
        head.remove_prefix(eol + 2);
        if (first) {
            first = false;
            const std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
            if (sp1 == std::string_view::npos || sp1 == sp2 || sp1 == 0 ||
                !(line.substr(sp2) == " HTTP/1.1" || line.substr(sp2) == " HTTP/1.0"))
                return false;
            for (unsigned char c : line.substr(0, sp1))
                if (!IsTokenChar(c))
                    return false;
            for (unsigned char c : line.substr(sp1 + 1, sp2 - sp1 - 1))
                if (c <= 0x20 || c >= 0x7F)
                    return false;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 ||
            !Expected(line.substr(0, colon), callerText))
            return false;
        for (unsigned char c : line.substr(0, colon))
            if (!IsTokenChar(c))
                return false;
        for (unsigned char c : line.substr(colon + 1))
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return false;
    }
    return true;
}

constexpr std::string_view kMarker = "MARKER ";

netfix::Reply Answer(const std::string& request) {
    Exchange& x = Current();
    std::lock_guard lock(x.mutex);
    if (request.starts_with(kMarker)) {
        x.marker = std::stoull(request.substr(kMarker.size()));
        return netfix::Reply{.closeAfter = true};
    }
    if (x.badRequest.empty() && !WellFormed(request, x.callerText))
        x.badRequest = request.empty() ? std::string("(empty)") : request;
    netfix::Reply reply;
    reply.closeAfter = true;  // no answer to give: hang up rather than let the client stall
    if (x.answers.empty())
        return reply;
    reply.bytes = x.answers[std::min(x.served, x.answers.size() - 1)];
    ++x.served;
    reply.closeAfter = !x.keepOpen;
    // A few pieces at most: every piece costs the server a short pause.
    if (x.pace > 0)
        reply.splitEvery = std::max<std::size_t>(x.pace, reply.bytes.size() / 4 + 1);
    x.written += reply.bytes;
    return reply;
}

netfix::TestServer& Server() {
    static std::unique_ptr<netfix::TestServer> server;
    static int calls = 0;
    if (!server || ++calls % kCallsPerServer == 0) {
        server.reset();
        server = std::make_unique<netfix::TestServer>(Answer, std::chrono::hours(24));
    }
    return *server;
}

// A request of an earlier call can still wait in the server's accept queue (the client gave up
// on it); judged against this call's caller text it would look foreign. A marker connection
// made now is accepted after all of them; once its request has been seen and every accepted
// connection has ended, nothing of an earlier call is left to arrive.
void Drain(netfix::TestServer& server) {
    static std::uint64_t markers = 0;
    const std::uint64_t marker = ++markers;
    const int fd = netfix::ConnectLoopback(server.port());
    if (fd < 0)
        return;
    const std::string request = std::string(kMarker) + std::to_string(marker) + "\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        const auto limit = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            {
                std::lock_guard lock(Current().mutex);
                if (Current().marker >= marker)
                    break;
            }
            if (Clock::now() > limit)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    close(fd);
    (void)server.AwaitClosed(std::chrono::seconds(10));
}

std::string Framed(std::uint8_t mode, FuzzInput& in) {
    if (mode % 4 == 0)
        return std::string(in.Field());
    std::string answer(in.Field());
    answer += "\r\n";
    answer += in.Field();
    const std::string_view body = in.Field();
    switch (mode % 4) {
        case 1:
            answer += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            answer += body;
            break;
        case 2: {
            answer += "Transfer-Encoding: chunked\r\n\r\n";
            const std::size_t step = 1 + mode / 4;
            for (std::size_t i = 0; i < body.size(); i += step) {
                const std::string_view piece = body.substr(i, step);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                answer += size;
                answer += piece;
                answer += "\r\n";
            }
            answer += "0\r\n\r\n";
            break;
        }
        default:
            answer += "\r\n";
            answer += body;
            break;
    }
    return answer;
}

bool IsLineOf(std::string_view written, std::string_view line) {
    return written.find(line) != std::string_view::npos;
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    using namespace qelvo::fuzz;
    static const bool once = [] {
        net::testing::SetTimeouts(kTimeouts);
        return true;
    }();
    (void)once;

    FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    const std::uint8_t pace = in.Byte();
    const std::string path(in.Field());
    const Text headers(in.Field());
    const Text sent(in.Field());
    std::vector<std::string> answers;
    while (!in.Empty() && answers.size() < kMaxAnswers) {
        const std::uint8_t mode = in.Byte();
        answers.push_back(Framed(mode, in));
    }
    netfix::TestServer& server = Server();
    Drain(server);
    Exchange& x = Current();
    {
        std::lock_guard lock(x.mutex);
        x.answers = answers;
        x.keepOpen = (flags & 0x8C) == 0x8C;
        x.pace = pace;
        x.served = 0;
        x.written.clear();
        x.badRequest.clear();
        x.callerText = Lowered(headers.str() + "\n" + sent.str());
    }
    net::testing::ClearCookieStore();

    const bool cookiesGiven = flags & 2;
    Text cookies = sent, responseCookies, responseHeaders;
    const auto began = Clock::now();
    const Bytes body = WebAccess(Text(server.Url("/" + path)), (flags >> 4) & 7, Text("x=1"),
                                 cookiesGiven ? &cookies : nullptr, &responseCookies, headers,
                                 &responseHeaders, (flags & 1) != 0);
    const auto took = Clock::now() - began;

    std::string written, badRequest;
    {
        std::lock_guard lock(x.mutex);
        x.answers.clear();  // a late request of this call gets nothing
        written = x.written;
        badRequest = x.badRequest;
    }
    FUZZ_CHECK(
        took < kCallLimit,
        {"took ms",
         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())});
    FUZZ_CHECK(body.size() <= written.size(), {"body", body.view()}, {"written", written});
    FUZZ_CHECK(badRequest.empty(), {"request", badRequest});
    // The layer ends every line with CR LF whatever the server wrote, so the block is cut at
    // CR LF as bytes, without the double-byte rule.
    std::string_view block = responseHeaders.view();
    for (std::size_t eol; (eol = block.find("\r\n")) != std::string_view::npos;
         block.remove_prefix(eol + 2))
        FUZZ_CHECK(IsLineOf(written, block.substr(0, eol)), {"block", responseHeaders.view()},
                   {"line", block.substr(0, eol)}, {"written", written});
    FUZZ_CHECK(block.empty(), {"block", responseHeaders.view()});

    Text collected = CollectResponseCookies(responseHeaders);
    if (cookiesGiven) {
        Text request = sent;
        collected = MergeCookies(request, collected);
        FUZZ_CHECK(cookies == collected, {"cookies", cookies.view()}, {"want", collected.view()});
    }
    FUZZ_CHECK(responseCookies == collected, {"block", responseHeaders.view()},
               {"cookies", responseCookies.view()}, {"want", collected.view()});
    return 0;
}
