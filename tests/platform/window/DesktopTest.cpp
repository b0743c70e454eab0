#include "platform/window/Desktop.h"

// The browser hand-off through Qt's desktop services (Linux only; DrivenDesktopTest.cpp has
// the rest of the desktop services on every back-end).
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include "tests/platform/window/TestText.h"

namespace qelvo::platform::window {
namespace {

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
