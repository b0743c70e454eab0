#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "platform/window/DesktopBackEnd.h"
#include "platform/window/qt/QtText.h"

namespace qelvo::platform::window::detail {

void ShowBox(std::string_view text, std::string_view caption) {
    // The program's window the person is looking at owns the box: it stays above it.
    QMessageBox box(QMessageBox::NoIcon, FromGbk(caption), FromGbk(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    const QPointer<QWidget> focus = QApplication::focusWidget();
    box.exec();
    // Back where the person was typing, whether or not the window system reactivates it.
    if (focus) {
        focus->activateWindow();
        focus->setFocus();
    }
}

void OpenAddress(std::string_view address) {
    const QUrl url(FromGbk(address), QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

}  // namespace qelvo::platform::window::detail
