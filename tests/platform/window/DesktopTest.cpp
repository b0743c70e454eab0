#include "platform/window/Desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "tests/platform/window/TestText.h"

namespace qelvo::platform::window {
namespace {

TEST(MessageBox, RealBoxHasTheTextCaptionOkOnlyNoIconAndNoOwner) {
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::Information;
        int buttons = 0;
        bool ok = false, owned = true;
        Qt::WindowModality modality = Qt::NonModal;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->windowTitle(),
                box->text(),
                box->icon(),
                int(box->buttons().size()),
                box->button(QMessageBox::Ok) != nullptr,
                box->parentWidget() != nullptr,
                box->windowModality()};
        box->button(QMessageBox::Ok)->click();
    });
    ShowMessageBox(Gbk(u8"请填写Cookie！"));
    EXPECT_EQ(seen.title, QString::fromUtf8(u8"信息："));
    EXPECT_EQ(seen.text, QString::fromUtf8(u8"请填写Cookie！"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.ok);
    EXPECT_FALSE(seen.owned);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
}

TEST(MessageBox, HookAnswersInsteadOfShowing) {
    std::vector<std::pair<std::string, std::string>> shown;
    testing::SetMessageBoxHook([&](const std::string& text, const std::string& caption) {
        shown.push_back({text, caption});
    });
    ShowMessageBox(Gbk(u8"一"));
    ShowMessageBox("two", Gbk(u8"标题"));
    testing::SetMessageBoxHook(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(Gbk(u8"一"), Gbk(u8"信息：")));
    EXPECT_EQ(shown[1], std::make_pair(std::string("two"), Gbk(u8"标题")));
}

TEST(Browser, HookReceivesTheAddress) {
    std::vector<std::string> opened;
    testing::SetBrowserHook([&](const std::string& address) { opened.push_back(address); });
    OpenInBrowser("https://example.invalid/a?b=c");
    testing::SetBrowserHook(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/a?b=c"});
}

// Stands in for the browser: the desktop services hand it every https address they open.
class UrlReceiver : public QObject {
    Q_OBJECT

  public:
    std::vector<QUrl> received;

  public slots:
    void Open(const QUrl& url) { received.push_back(url); }
};

// Without the hook the address goes through the desktop services, here to a handler of our own
// for https in place of the browser. Addresses a lenient reading would repair are dropped.
TEST(Browser, RealHandOffReachesTheDesktopServicesAndDropsInvalidAddresses) {
    UrlReceiver browser;
    QDesktopServices::setUrlHandler("https", &browser, "Open");
    struct UnsetHandler {
        ~UnsetHandler() { QDesktopServices::unsetUrlHandler("https"); }
    } unsetHandler;

    OpenInBrowser("https://example.invalid/a?b=c");
    OpenInBrowser(Gbk(u8"https://example.invalid/中文"));
    for (const char* invalid : {"https://example.invalid/a b", "https://example.invalid/%zz",
                                "https://exa mple.invalid/", "https://[::1/"})
        OpenInBrowser(invalid);
    ASSERT_EQ(browser.received.size(), 2u);
    EXPECT_EQ(browser.received[0].toEncoded().toStdString(), "https://example.invalid/a?b=c");
    EXPECT_EQ(browser.received[1].toEncoded().toStdString(),
              "https://example.invalid/%E4%B8%AD%E6%96%87");
}

}  // namespace
}  // namespace qelvo::platform::window

#include "DesktopTest.moc"
