// The answer of a transfer and the verdict on it, without a connection: what the client library
// reports is fed in by hand.
#include "platform/internet/Answer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/internet/Internet.h"

namespace qelvo::platform::internet {

void PrintTo(Failure failure, std::ostream* os) {
    static constexpr const char* kNames[] = {
        "kNone",     "kInvalidRequest", "kCouldNotConnect", "kTlsFailed", "kCertificateRefused",
        "kTimedOut", "kAnswerTooLarge", "kMalformedAnswer", "kCancelled", "kOther"};
    *os << kNames[static_cast<int>(failure)];
}

namespace detail {

void PrintTo(const Verdict& v, std::ostream* os) {
    PrintTo(v.failure, os);
    *os << (v.whole ? " whole" : "");
}

namespace {

TEST(Classify, TellsAnAnswerFromEachCauseOfFailure) {
    const AnswerFacts answered{.headerBlockEmpty = false};
    const AnswerFacts nothing{};
    AnswerFacts cutInBlock = answered;
    cutInBlock.inHeaderBlock = true;
    cutInBlock.headerBytes = 200;
    AnswerFacts pastHeaderLimit = cutInBlock;
    pastHeaderLimit.headerBytes = 300 * 1024 + 1;
    AnswerFacts stoppedAtEnd = answered;
    stoppedAtEnd.stoppedAtHeaderEnd = true;
    AnswerFacts bodyTooLarge = answered;
    bodyTooLarge.bodyTooLarge = true;
    AnswerFacts interimAlone = answered;
    interimAlone.interimBlock = true;
    struct Row {
        const char* name;
        AnswerFacts answer;
        TransferEnd end;
        Verdict verdict;
    };
    const std::vector<Row> rows = {
        {"whole answer", answered, {CURLE_OK, 200}, {Failure::kNone, true}},
        {"body ended early by the server", answered, {CURLE_PARTIAL_FILE, 200}, {Failure::kNone}},
        {"block ended by the server's close", cutInBlock, {CURLE_OK, 200}, {Failure::kNone, true}},
        {"HEAD ended by us at the block's end",
         stoppedAtEnd,
         {CURLE_WRITE_ERROR, 200},
         {Failure::kNone, true}},
        {"cancelled in the body",
         answered,
         {CURLE_ABORTED_BY_CALLBACK, 200, true},
         {Failure::kCancelled}},
        {"cancelled before connecting",
         nothing,
         {CURLE_ABORTED_BY_CALLBACK, 0, true},
         {Failure::kCancelled}},
        {"body past the cap", bodyTooLarge, {CURLE_WRITE_ERROR, 200}, {Failure::kAnswerTooLarge}},
        {"stalled in the body",
         answered,
         {CURLE_ABORTED_BY_CALLBACK, 200, false, true},
         {Failure::kTimedOut}},
        {"exchange limit in the body",
         answered,
         {CURLE_OPERATION_TIMEDOUT, 200},
         {Failure::kTimedOut}},
        {"connect time-out", nothing, {CURLE_OPERATION_TIMEDOUT, 0}, {Failure::kTimedOut}},
        {"header block past the library's limit",
         pastHeaderLimit,
         {CURLE_RECV_ERROR, 200},
         {Failure::kAnswerTooLarge}},
        {"header line past the library's limit",
         cutInBlock,
         {CURLE_OUT_OF_MEMORY, 200},
         {Failure::kAnswerTooLarge}},
        {"reset inside the header block",
         cutInBlock,
         {CURLE_RECV_ERROR, 200},
         {Failure::kMalformedAnswer}},
        {"refused", nothing, {CURLE_COULDNT_CONNECT, 0}, {Failure::kCouldNotConnect}},
        {"host unknown", nothing, {CURLE_COULDNT_RESOLVE_HOST, 0}, {Failure::kCouldNotConnect}},
        {"proxy failed", nothing, {CURLE_PROXY, 0}, {Failure::kCouldNotConnect}},
        {"TLS handshake failed", nothing, {CURLE_SSL_CONNECT_ERROR, 0}, {Failure::kTlsFailed}},
        {"certificate refused",
         nothing,
         {CURLE_PEER_FAILED_VERIFICATION, 0},
         {Failure::kCertificateRefused}},
        {"closed without a byte", nothing, {CURLE_GOT_NOTHING, 0}, {Failure::kMalformedAnswer}},
        {"no status line", nothing, {CURLE_UNSUPPORTED_PROTOCOL, 0}, {Failure::kMalformedAnswer}},
        {"interim block alone", interimAlone, {CURLE_OK, 100}, {Failure::kMalformedAnswer}},
        {"no status code", answered, {CURLE_OK, 0}, {Failure::kMalformedAnswer}},
        {"library failing", nothing, {CURLE_FAILED_INIT, 0}, {Failure::kOther}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Classify(row.answer, row.end), row.verdict);
    }
}

// Header lines as the library hands them over, and what the answer makes of them.
TEST(Answer, KeepsTheFinalHeaderBlockOnly) {
    struct Row {
        const char* name;
        std::vector<std::string> lines;
        bool stopAtHeaderEnd;
        std::string block;
        bool interim;
        bool inBlock;
        bool lastTaken;  // what the last AddHeaderLine answered
    };
    const std::vector<Row> rows = {
        {"one block",
         {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "\r\n"},
         false,
         "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n",
         false,
         false,
         true},
        {"interim block first",
         {"HTTP/1.1 100 Continue\r\n", "I: 1\r\n", "\r\n", "HTTP/1.1 204 No\r\n", "\r\n"},
         false,
         "HTTP/1.1 204 No\r\n\r\n",
         false,
         false,
         true},
        {"interim block alone",
         {"HTTP/1.1 103 Early\r\n", "I: 1\r\n", "\r\n"},
         false,
         "HTTP/1.1 103 Early\r\nI: 1\r\n\r\n",
         true,
         false,
         true},
        {"trailers are no part of it",
         {"HTTP/1.1 200 OK\r\n", "\r\n", "X-T: 1\r\n", "\r\n"},
         false,
         "HTTP/1.1 200 OK\r\n\r\n",
         false,
         false,
         true},
        {"bare LF ends",
         {"HTTP/1.1 200 OK\n", "A: 1\n", "\n"},
         false,
         "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n",
         false,
         false,
         true},
        {"cut inside the block",
         {"HTTP/1.1 200 OK\r\n", "A: 1\r\n"},
         false,
         "HTTP/1.1 200 OK\r\nA: 1\r\n",
         false,
         true,
         true},
        {"stop at the final block's end",
         {"HTTP/1.1 100 Go\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
         true,
         "HTTP/1.1 200 OK\r\n\r\n",
         false,
         false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Answer answer;
        if (row.stopAtHeaderEnd) {
            answer.StopAtHeaderEnd();
        }
        bool taken = true;
        std::size_t bytes = 0;
        for (const std::string& line : row.lines) {
            EXPECT_TRUE(taken) << "a line after the end";
            taken = answer.AddHeaderLine(line);
            bytes += line.size();
        }
        EXPECT_EQ(taken, row.lastTaken);
        EXPECT_EQ(answer.headerBlock(), row.block);
        EXPECT_EQ(answer.facts().interimBlock, row.interim);
        EXPECT_EQ(answer.facts().inHeaderBlock, row.inBlock);
        EXPECT_EQ(answer.facts().stoppedAtHeaderEnd, !row.lastTaken);
        EXPECT_FALSE(answer.facts().headerBlockEmpty);
        EXPECT_EQ(answer.facts().headerBytes, bytes);
    }
    Answer none;
    EXPECT_TRUE(none.AddHeaderLine("garbage\r\n"));
    EXPECT_TRUE(none.facts().headerBlockEmpty);
    EXPECT_EQ(none.headerBlock(), "");
}

TEST(Answer, BodyPastTheCapIsRefusedWhole) {
    const std::string piece(1 << 20, 'b');
    struct Row {
        const char* name;
        long long announced;
        std::size_t pieces;  // of 1 MiB, then one byte
        bool lastByteTaken;
        bool tooLarge;
    };
    const std::vector<Row> rows = {
        {"announced at the cap", static_cast<long long>(kMaxBodyBytes), 16, false, true},
        {"unannounced, past the cap", -1, 16, false, true},
        {"unannounced, at the cap", -1, 15, true, false},
        {"announced past the cap", static_cast<long long>(kMaxBodyBytes) + 1, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Answer answer;
        for (std::size_t i = 0; i < row.pieces; ++i) {
            ASSERT_TRUE(answer.AddBody(piece, row.announced));
        }
        EXPECT_EQ(answer.AddBody("x", row.announced), row.lastByteTaken);
        EXPECT_EQ(answer.facts().bodyTooLarge, row.tooLarge);
        EXPECT_EQ(answer.body().size(), row.pieces * piece.size() + (row.lastByteTaken ? 1 : 0));
    }
}

TEST(Answer, SettlingKeepsAnAnswerAndDropsAFailure) {
    for (Failure verdict : {Failure::kNone, Failure::kTimedOut}) {
        SCOPED_TRACE(static_cast<int>(verdict));
        Answer answer;
        ASSERT_TRUE(answer.AddHeaderLine("HTTP/1.1 200 OK\r\n"));
        ASSERT_TRUE(answer.AddBody("ab", -1));
        answer.Settle(verdict);
        const bool kept = verdict == Failure::kNone;
        EXPECT_EQ(answer.headerBlock(), kept ? "HTTP/1.1 200 OK\r\n\r\n" : "");
        EXPECT_EQ(answer.body(), kept ? "ab" : "");
    }
}

}  // namespace
}  // namespace detail
}  // namespace qelvo::platform::internet
