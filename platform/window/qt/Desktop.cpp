/*
 * Shows a message box and hands addresses to the browser, each first offering the call to a hook
 * and doing the Qt work only when no hook is set. The caption comes from detail::MessageBoxCaption
 * either way.
 */
#include "platform/window/Desktop.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "platform/window/DesktopHooks.h"
#include "platform/window/WindowRules.h"
#include "platform/window/qt/QtText.h"

namespace qelvo::platform::window {

void ShowMessageBox(std::string_view text, std::optional<std::string_view> caption) {
    const std::string title = detail::MessageBoxCaption(caption);
    if (auto hook = detail::MessageBoxHook()) {
        hook(std::string(text), title);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, detail::FromGbk(title), detail::FromGbk(text),
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void OpenInBrowser(std::string_view address) {
    if (auto hook = detail::BrowserHook()) {
        hook(std::string(address));
        return;
    }
    // The hook receives every address as it came; only the Qt path filters through
    // IsBrowserAddress before the strict URL parse.
    if (!IsBrowserAddress(address))
        return;
    const QUrl url(detail::FromGbk(address), QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

}  // namespace qelvo::platform::window
