#pragma once
// Every host and address the program talks to or opens, in one place.

#include <string>
#include <string_view>

#include "text/Text.h"

namespace qelvo::app {

/// Base of both service endpoints: scheme and host (and port), no trailing "/".
inline constexpr std::string_view kDefaultServiceBase = "https://api.qelvo.com";
inline constexpr std::string_view kTaskListPath = "/api/user/active/taskList";
inline constexpr std::string_view kPageViewPath = "/api/user/active/pv?productCode=v6&pageType=2";

/// Opened by 按钮3: the invitation host, the program's invitation code as path, "target=V6".
inline constexpr std::string_view kInvitationPage = "https://invite.qelvo.com/OSTREL?target=V6";
/// Shown by and opened from 超级链接框1.
inline constexpr std::string_view kForumName = "Ostrel";
inline constexpr std::string_view kForumHost = "bbs.ostrel.com";
inline constexpr std::string_view kForumHomePage = "https://bbs.ostrel.com/";

/// The service base in use: kDefaultServiceBase unless SetServiceBase changed it.
[[nodiscard]] const Text& ServiceBase();
/// Points both endpoints at `base` ("http://127.0.0.1:8080"); one trailing "/" is dropped and
/// the scheme is lower-cased. Check it with IsServiceBase first.
void SetServiceBase(const Text& base);
/// Empty when `base` is "http://" or "https://" (any letter case) followed by a host (letters,
/// digits, ".", "-", "_") and an optional ":port" of 1 to 5 digits with a value from 1 to
/// 65535, then at most one "/"; else the message that refuses it, naming `base`. An IPv6
/// address in brackets is refused with a message of its own: requests cannot reach it.
[[nodiscard]] std::string ServiceBaseProblem(std::string_view base);
[[nodiscard]] bool IsServiceBase(std::string_view base);

/// ServiceBase() + the endpoint's path and query.
[[nodiscard]] Text TaskListUrl();
[[nodiscard]] Text PageViewUrl();

}  // namespace qelvo::app
