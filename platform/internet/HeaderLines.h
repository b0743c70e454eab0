#pragma once
// The header lines of a request: from the caller's text to the lines that go on the wire, and
// what a redirect hop keeps of them. Pure rules, no client library. Internal to
// platform/internet.

#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform::internet::detail {

/// The header lines that go on the wire for `callerHeaders` (lines separated by CR LF, CR or
/// LF), each without its CR LF, in the caller's order. Dropped, so that no malformed line
/// reaches the wire: empty lines, lines whose text before the first ":" is not an HTTP token,
/// lines holding a control byte other than tab, Content-Length and Transfer-Encoding lines
/// (the layer frames the body itself), and every User-Agent line after the first. A kept line
/// goes out byte for byte, except that a value of blanks alone goes out as "Name:". Without a
/// User-Agent line, one is put first: "User-Agent: " and `agent` up to its first control byte,
/// blanks trimmed ("User-Agent:" when that leaves nothing).
[[nodiscard]] std::vector<std::string> WireHeaderLines(std::string_view callerHeaders,
                                                       std::string_view agent);

/// `lines` without Cookie, Authorization and Host lines: what a redirect hop to another host,
/// or from HTTPS to HTTP, keeps (credentials are for the origin they were given for).
[[nodiscard]] std::vector<std::string> WithoutCredentials(const std::vector<std::string>& lines);

/// The names of the lines the client library adds of its own (Accept, Expect, Content-Type,
/// Proxy-Connection) that `lines` lack, in that order: each must be suppressed.
[[nodiscard]] std::vector<std::string> LibraryLinesToSuppress(
    const std::vector<std::string>& lines);

/// Whether `line` is a "name:" line of that name (case-blind).
[[nodiscard]] bool IsNamed(std::string_view line, std::string_view name);

}  // namespace qelvo::platform::internet::detail
