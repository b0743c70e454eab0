#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "platform/window/DesktopBackEnd.h"
#include "platform/window/qt/QtText.h"

namespace qelvo::platform::window::detail {

void ShowBox(std::string_view text, std::string_view caption) {
    QMessageBox box(QMessageBox::NoIcon, FromGbk(caption), FromGbk(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void OpenAddress(std::string_view address) {
    const QUrl url(FromGbk(address), QUrl::StrictMode);
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

}  // namespace qelvo::platform::window::detail
