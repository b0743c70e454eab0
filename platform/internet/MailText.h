#pragma once
// The text of one mail message (RFC 5322 with MIME, RFC 2045 and 2047): what Mail.h sends.
// Pure rules, no socket.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform::internet {

/// Whether `address` can stand in an envelope and a header as it is: "local@domain", 1 to 254
/// bytes, no control character, space, "<", ">", ",", ";", '"' or "\" (so that no address can
/// add a header line or a recipient), exactly one "@" with something on either side.
[[nodiscard]] bool IsMailAddress(std::string_view address);

/// `subject` (UTF-8) as a header value of RFC 2047 encoded words, "=?UTF-8?Q?...?=", each at
/// most 75 characters and holding whole UTF-8 sequences, joined by CR LF SP (folded lines):
/// "a b" -> "=?UTF-8?Q?a_b?=". Only letters, digits and "!*+-/" are copied; the space becomes
/// "_"; every other byte "=XX" (upper-case hex). A byte that is no UTF-8 is encoded as it is.
/// The empty subject gives "".
[[nodiscard]] std::string EncodeSubject(std::string_view subject);

/// `body` (UTF-8) in quoted-printable (RFC 2045 section 6.7): its line breaks (CR LF, CR or LF)
/// become CR LF; "=", bytes outside 33-126, and a space or tab before a line break or at the
/// end are "=XX"; a line longer than 76 characters is broken with "=" CR LF (a soft break,
/// never inside an "=XX"). The last line ends without CR LF; "" gives "".
[[nodiscard]] std::string QuotedPrintable(std::string_view body);

/// The whole message, every line ending in CR LF: Date (`when`, UTC, RFC 5322 form), From,
/// To (the addresses joined by ", "), Subject (EncodeSubject), MIME-Version 1.0,
/// Content-Type text/plain; charset=UTF-8, Content-Transfer-Encoding quoted-printable, an
/// empty line, the body (QuotedPrintable) and CR LF. nullopt when `from` or an address of `to`
/// is no IsMailAddress, or `to` is empty.
[[nodiscard]] std::optional<std::string> ComposeMail(std::string_view from,
                                                     const std::vector<std::string>& to,
                                                     std::string_view subject,
                                                     std::string_view body,
                                                     std::chrono::system_clock::time_point when);

}  // namespace qelvo::platform::internet
