#include "platform/internet/Mail.h"

#include "platform/internet/CurlLibrary.h"
#include "platform/internet/Global.h"
#include "platform/internet/Limits.h"
#include "platform/internet/MailText.h"
#include "platform/internet/Transfer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace qelvo::platform::internet {

namespace {

const curl::Api& Curl() {
    return curl::Library();
}

// What the transfer reads from and writes to.
struct Exchange {
    std::string_view upload;  // the message still to go
    std::size_t replyBytes = 0;
    bool tooMuch = false;
    std::string pending;  // lines of the reply being received, without their codes
    int lastCode = 0;
    std::string lastReply;
    // The first error reply: the one the dialogue ended on (a QUIT may still follow it).
    int errorCode = 0;
    std::string errorReply;

    static std::size_t OnUpload(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* ex = static_cast<Exchange*>(self);
        const std::size_t n = std::min(size * count, ex->upload.size());
        std::memcpy(buffer, ex->upload.data(), n);
        ex->upload.remove_prefix(n);
        return n;
    }

    // The library hands over every reply line of the server here, one line a call.
    static std::size_t OnReplyLine(char* data, std::size_t size, std::size_t count, void* self) {
        auto* ex = static_cast<Exchange*>(self);
        const std::size_t n = size * count;
        ex->replyBytes += n;
        if (ex->replyBytes > kMaxMailReplyBytes) {
            ex->tooMuch = true;
            return 0;  // ends the transfer
        }
        ex->TakeLine(std::string_view(data, n));
        return n;
    }

    // "250-text" continues a reply, "250 text" (or "250") ends it (RFC 5321 section 4.2).
    void TakeLine(std::string_view line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.size() < 3 || !std::all_of(line.begin(), line.begin() + 3,
                                            [](char c) { return c >= '0' && c <= '9'; }))
            return;
        const std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
        if (pending.size() < kMaxMailReplyKept) {
            if (!pending.empty())
                pending += '\n';
            pending.append(text.substr(0, kMaxMailReplyKept - pending.size()));
        }
        if (line.size() > 3 && line[3] == '-')
            return;
        lastCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        lastReply = std::move(pending);
        pending.clear();
        if (errorCode == 0 && lastCode >= 400) {
            errorCode = lastCode;
            errorReply = lastReply;
        }
    }
};

// An address in the envelope's form, "<address>".
std::string Bracketed(const std::string& address) {
    return "<" + address + ">";
}

Failure FailureOf(CURLcode result) {
    switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return Failure::kCouldNotConnect;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_USE_SSL_FAILED:  // the server offers no STARTTLS
            return Failure::kTlsFailed;
        case CURLE_PEER_FAILED_VERIFICATION:
            return Failure::kCertificateRefused;
        case CURLE_OPERATION_TIMEDOUT:
            return Failure::kTimedOut;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
            return Failure::kMalformedAnswer;
        default:
            return Failure::kOther;
    }
}

struct Handles {
    CURL* curl = Curl().easy_init();
    CURLM* multi = Curl().multi_init();
    curl_slist* recipients = nullptr;
    ~Handles() {
        Curl().multi_cleanup(multi);  // closes the connection it keeps
        Curl().easy_cleanup(curl);
        Curl().slist_free_all(recipients);
    }
};

MailOutcome Failed(Failure failure) {
    MailOutcome outcome;
    outcome.failure = failure;
    return outcome;
}

}  // namespace

MailOutcome SendMail(const MailServer& server, const MailMessage& message,
                     std::chrono::milliseconds limit) {
    if (server.host.empty() || !std::all_of(server.host.begin(), server.host.end(), IsHostChar) ||
        server.port < 0 || server.port > 65535)
        return Failed(Failure::kInvalidRequest);
    const std::optional<std::string> text = ComposeMail(
        message.from, message.to, message.subject, message.body, std::chrono::system_clock::now());
    if (!text)
        return Failed(Failure::kInvalidRequest);
    detail::Global& global = detail::Global::Get();
    if (!global.ok())
        return Failed(Failure::kOther);
    // Before the handles: the library may still call in while they are cleaned up.
    Exchange exchange;
    exchange.upload = *text;
    Handles handles;
    if (handles.curl == nullptr || handles.multi == nullptr)
        return Failed(Failure::kOther);
    for (const std::string& address : message.to) {
        curl_slist* next = Curl().slist_append(handles.recipients, Bracketed(address).c_str());
        if (next == nullptr)
            return Failed(Failure::kOther);
        handles.recipients = next;
    }

    const bool implicit = server.security == MailSecurity::kImplicitTls;
    const int port = server.port != 0 ? server.port : (implicit ? 465 : 587);
    const std::string url =
        std::string(implicit ? "smtps://" : "smtp://") + server.host + ":" + std::to_string(port);
    const std::string from = Bracketed(message.from);
    const long ms = std::max<long>(1, static_cast<long>(limit.count()));

    CURL* curl = handles.curl;
    Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, implicit ? "smtps" : "smtp");
    // STARTTLS or nothing: without it the login and the message would go in the clear.
    Curl().easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_PROXY, "");  // a proxy of the environment is none of ours
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
    // The wait for the answer to a QUIT, which the overall limit does not cover.
    Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                       static_cast<long>(std::max<long long>(
                           1, std::chrono::ceil<std::chrono::seconds>(limit).count())));
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caFile = global.ca_file();
    if (!caFile.empty())
        Curl().easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    if (!server.user.empty()) {
        Curl().easy_setopt(curl, CURLOPT_USERNAME, server.user.c_str());
        Curl().easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
    }
    Curl().easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    Curl().easy_setopt(curl, CURLOPT_MAIL_RCPT, handles.recipients);
    Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    Curl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text->size()));
    Curl().easy_setopt(curl, CURLOPT_READFUNCTION, &Exchange::OnUpload);
    Curl().easy_setopt(curl, CURLOPT_READDATA, &exchange);
    Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Exchange::OnReplyLine);
    Curl().easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);

    bool cancelled = false;
    // A cancelled transfer is removed as if it were done: without recipients the library
    // neither ends a message cut short with "." (the server would deliver it) nor waits for the
    // server's answer to it.
    const CURLcode result = detail::RunTransfer(handles.multi, curl, &cancelled, [curl] {
        Curl().easy_setopt(curl, CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
    });

    MailOutcome outcome;
    const bool errorReply = exchange.errorCode != 0;
    outcome.code = errorReply ? exchange.errorCode : exchange.lastCode;
    outcome.reply = errorReply ? exchange.errorReply : exchange.lastReply;
    if (cancelled) {
        outcome.failure = Failure::kCancelled;
    } else if (exchange.tooMuch) {
        outcome.failure = Failure::kAnswerTooLarge;
    } else if (result == CURLE_OK) {
        outcome.result = MailOutcome::Result::kSent;
    } else if (errorReply && result != CURLE_OPERATION_TIMEDOUT) {
        outcome.result = MailOutcome::Result::kRefused;
    } else {
        outcome.failure = FailureOf(result);
    }
    return outcome;
}

}  // namespace qelvo::platform::internet
