#include "platform/window/Desktop.h"

#include <utility>

#include "platform/codepage/Codepage.h"
#include "platform/window/DesktopBackEnd.h"
#include "platform/window/WindowRules.h"

namespace qelvo::platform::window {

namespace {
std::function<void(const std::string&, const std::string&)> g_messageBoxHook;
std::function<void(const std::string&)> g_browserHook;
}  // namespace

void ShowMessageBox(std::string_view text, std::optional<std::string_view> caption) {
    static const std::string kDefaultCaption = codepage::Utf16ToGbk(u"信息：");
    const std::string title(caption.value_or(kDefaultCaption));
    // Copies: a hook may replace itself.
    if (auto hook = g_messageBoxHook) {
        hook(std::string(text), title);
        return;
    }
    detail::ShowBox(text, title);
}

void OpenInBrowser(std::string_view address) {
    if (auto hook = g_browserHook) {
        hook(std::string(address));
        return;
    }
    if (IsBrowserAddress(address))
        detail::OpenAddress(address);
}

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
