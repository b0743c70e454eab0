#include "platform/window/DesktopHooks.h"

#include <utility>

#include "platform/codepage/Codepage.h"
#include "platform/window/Desktop.h"

namespace qelvo::platform::window {

namespace {
std::function<void(const std::string&, const std::string&)> g_messageBoxHook;
std::function<void(const std::string&)> g_browserHook;
}  // namespace

namespace detail {

std::string MessageBoxCaption(std::optional<std::string_view> caption) {
    if (caption)
        return std::string(*caption);
    static const std::string kDefault = codepage::Utf16ToGbk(u"信息：");
    return kDefault;
}

const std::function<void(const std::string&, const std::string&)>& MessageBoxHook() {
    return g_messageBoxHook;
}

const std::function<void(const std::string&)>& BrowserHook() {
    return g_browserHook;
}

}  // namespace detail

namespace testing {

void SetMessageBoxHook(
    std::function<void(const std::string& text, const std::string& caption)> hook) {
    g_messageBoxHook = std::move(hook);
}

void SetBrowserHook(std::function<void(const std::string& address)> hook) {
    g_browserHook = std::move(hook);
}

}  // namespace testing

}  // namespace qelvo::platform::window
