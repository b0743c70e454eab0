#include "platform/internet/Answer.h"

#include "platform/internet/Limits.h"

namespace qelvo::platform::internet::detail {

namespace {

bool Fits(long long length) {
    return length <= static_cast<long long>(kMaxBodyBytes);
}

// Why a transfer that ended as `result` brought no answer at all.
Failure NoAnswerCause(CURLcode result) {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_PROXY:
            return Failure::kCouldNotConnect;
        case CURLE_SSL_CONNECT_ERROR:
            return Failure::kTlsFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return Failure::kCertificateRefused;
        case CURLE_OK:                    // the connection ended before any status line
        case CURLE_GOT_NOTHING:           // closed without a byte
        case CURLE_WEIRD_SERVER_REPLY:    // a status line the library cannot read
        case CURLE_UNSUPPORTED_PROTOCOL:  // no status line at all (read as HTTP/0.9)
            return Failure::kMalformedAnswer;
        default:
            return Failure::kOther;
    }
}

}  // namespace

bool Answer::AddHeaderLine(std::string_view raw) {
    facts_.headerBytes += raw.size();
    std::string_view line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.substr(0, 5) == "HTTP/") {
        headerBlock_.clear();
        facts_.headerBlockEmpty = false;
        facts_.inHeaderBlock = true;
        const auto blank = line.find(' ');
        facts_.interimBlock =
            blank != std::string_view::npos && blank + 1 < line.size() && line[blank + 1] == '1';
    }
    if (!facts_.inHeaderBlock) {
        return true;  // trailers after a chunked body
    }
    headerBlock_.append(line);
    headerBlock_.append("\r\n");
    if (line.empty()) {
        facts_.inHeaderBlock = false;
        if (stopAtHeaderEnd_ && !facts_.interimBlock) {
            facts_.stoppedAtHeaderEnd = true;
            return false;
        }
    }
    return true;
}

bool Answer::AddBody(std::string_view piece, long long announced) {
    const std::size_t needed = body_.size() + piece.size();
    if ((body_.empty() && !Fits(announced)) || !Fits(static_cast<long long>(needed))) {
        facts_.bodyTooLarge = true;
        return false;
    }
    // Growing by doubling would hold the old and the new buffer together near the limit; past
    // 1 MiB the whole limit is reserved at once instead (pages never written cost no memory).
    if (needed > body_.capacity() && needed > (std::size_t{1} << 20)) {
        body_.reserve(kMaxBodyBytes);
    }
    body_.append(piece);
    return true;
}

void Answer::Settle(Failure verdict) {
    if (verdict != Failure::kNone) {
        headerBlock_.clear();
        body_.clear();
    } else if (facts_.inHeaderBlock) {
        headerBlock_.append("\r\n");  // the connection ended inside the header block
        facts_.inHeaderBlock = false;
    }
}

Verdict Classify(const AnswerFacts& answer, const TransferEnd& end) {
    // Ending the transfer at the final block's end is how the library is told to stop.
    const CURLcode result =
        answer.stoppedAtHeaderEnd && end.result == CURLE_WRITE_ERROR ? CURLE_OK : end.result;
    if (end.cancelled) {
        return {Failure::kCancelled};
    }
    if (answer.bodyTooLarge) {
        return {Failure::kAnswerTooLarge};
    }
    // An answer cut by a time limit is not the server's answer: only a server closing early
    // decides where a body ends.
    if (end.stalled || result == CURLE_OPERATION_TIMEDOUT) {
        return {Failure::kTimedOut};
    }
    // Refused inside the header block: past the library's limits (the whole block, or one
    // line too long for it), or a line it could not read.
    if (result != CURLE_OK && answer.inHeaderBlock && !answer.headerBlockEmpty) {
        return {answer.headerBytes > kLibraryHeaderLimit || result == CURLE_OUT_OF_MEMORY
                    ? Failure::kAnswerTooLarge
                    : Failure::kMalformedAnswer};
    }
    if (answer.headerBlockEmpty || answer.interimBlock || end.status == 0) {
        return {NoAnswerCause(result)};
    }
    return {Failure::kNone, result == CURLE_OK};
}

}  // namespace qelvo::platform::internet::detail
