#pragma once
// The answer of one transfer as it arrives, and the verdict on it: which header block is the
// answer's, how much body is taken in, and whether the transfer brought an answer at all (and
// if not, why). Pure rules: the client library only reports to them, so they are tested
// without a socket. Internal to platform/internet.

#include <curl/curl.h>  // CURLcode: how the library says a transfer ended

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/internet/Failure.h"

namespace qelvo::platform::internet::detail {

/// What the arrival of an answer left behind, as far as the verdict needs it.
struct AnswerFacts {
    bool headerBlockEmpty = true;     // no status line came (interim ones aside)
    bool inHeaderBlock = false;       // the transfer stopped inside a header block
    bool interimBlock = false;        // the last block is an interim (1xx) one
    bool stoppedAtHeaderEnd = false;  // ended by us at the end of the final block
    bool bodyTooLarge = false;        // the body passed kMaxBodyBytes
    std::size_t headerBytes = 0;      // header bytes the library delivered, line ends included
};

/// How the library's transfer ended.
struct TransferEnd {
    CURLcode result = CURLE_OK;
    long status = 0;         // the answer's status code as the library read it; 0 = none
    bool cancelled = false;  // the thread's Cancellation ended it
    bool stalled = false;    // no byte moved for the stall time
};

/// The header block and body of one transfer (one redirect hop), assembled from what the
/// library hands over.
class Answer {
  public:
    /// The transfer is to end once the final header block is complete: a HEAD sent with a
    /// body, for which the library would wait for the body the answer announces.
    void StopAtHeaderEnd() { stopAtHeaderEnd_ = true; }

    /// One header line as the library delivers it, line end included. A status line ("HTTP/")
    /// starts a new block: an interim (1xx) block before it is not the answer's. Lines after
    /// the final block (trailers) are not kept. A bare LF line end becomes CR LF. False: the
    /// transfer is to end now (see StopAtHeaderEnd).
    [[nodiscard]] bool AddHeaderLine(std::string_view raw);

    /// A piece of body; `announced` is the answer's Content-Length, -1 when none. False, with
    /// nothing taken: the body (or the length it announces) passes kMaxBodyBytes, and the
    /// transfer is to end at once.
    [[nodiscard]] bool AddBody(std::string_view piece, long long announced);

    /// Applies the verdict: for kNone a header block the connection cut short gets its end
    /// (CR LF); for a failure, nothing received is kept.
    void Settle(Failure verdict);

    [[nodiscard]] const AnswerFacts& facts() const { return facts_; }
    [[nodiscard]] const std::string& headerBlock() const { return headerBlock_; }
    [[nodiscard]] std::string& body() { return body_; }

  private:
    AnswerFacts facts_;
    bool stopAtHeaderEnd_ = false;
    std::string headerBlock_;
    std::string body_;
};

/// The verdict on one transfer.
struct Verdict {
    Failure failure = Failure::kNone;  // kNone: the transfer brought an answer
    bool whole = false;  // an answer that arrived whole: a redirect in it may be followed

    bool operator==(const Verdict&) const = default;
};

/// The verdict on a transfer: an answer, or why there is none. An answer whose body the server
/// itself ended early is an answer, though not a whole one (where it ends is the server's
/// choice); one cut by a limit of ours, by a cancel, or by the library's header limit is not,
/// and neither is nothing at all or interim blocks alone. A transfer we ended at the final
/// block's end (StopAtHeaderEnd) brought its answer whole.
[[nodiscard]] Verdict Classify(const AnswerFacts& answer, const TransferEnd& end);

}  // namespace qelvo::platform::internet::detail
