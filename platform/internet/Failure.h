#pragma once
// Why a request failed: the one reason the layer reports for a call that gave no answer.

namespace qelvo::platform::internet {

enum class Failure {
    kNone,                // no failure: the call succeeded
    kInvalidRequest,      // the call's own arguments (host, port, verb, proxy text, a second Send)
    kCouldNotConnect,     // no connection to the server or the proxy (refused, unreachable)
    kTlsFailed,           // connected, but no TLS session came of it (a plain-HTTP port, say)
    kCertificateRefused,  // the server's certificate failed validation
    kTimedOut,            // a time limit ended the exchange (connect, stall, whole exchange)
    kAnswerTooLarge,      // the body passed kMaxBodyBytes or the header block the library's limit
    kMalformedAnswer,     // what came back is no HTTP answer (garbage, interim blocks alone, cut)
    kCancelled,           // the thread's Cancellation ended it
    kOther,               // anything else (the client library missing or failing)
};

}  // namespace qelvo::platform::internet
