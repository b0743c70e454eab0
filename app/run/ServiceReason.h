#pragma once
// What a failure code's reason says: only a reason about the login means the cookie was refused.

#include "text/Text.h"

namespace qelvo::app {

/// True when `reason` (the answer's "message", GBK) is about the login or the session: it
/// names 登录 or 登陆 (a common misspelling), 未授权, 认证, 身份, 会话, 凭证, 令牌, or, in any
/// letter case, "login", "log in", "logged", "sign in", "signin", "session", "cookie", "token",
/// "auth" or "credential" (in its first kMaxLogValueBytes bytes). Every other reason, an empty one
/// included, is the service failing ("活动太火爆了，请稍后再试": busy, try later): the cookie is
/// not judged by it.
[[nodiscard]] bool IsAboutLogin(const Text& reason);

}  // namespace qelvo::app
