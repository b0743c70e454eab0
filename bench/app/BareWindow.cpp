// The reference for the start-up and memory figures: a plain Qt Widgets window that looks and
// behaves like the program's window (the same controls, frames, colours, the log box's scroll
// bar painted from the first frame; fixed, centred, no maximize button, activated so the cookie
// box shows its cursor as under any window manager) and has nothing behind it.
//
//   qelvo_bare_window    prints "shown_ns N" and "peak_kb N", then exits
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "bench/app/ProbeCommon.h"

namespace {

QPlainTextEdit* TextBox(QWidget* parent, QFrame::Shape frame, QColor text) {
    auto* box = new QPlainTextEdit(parent);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFrameShape(frame);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
    return box;
}

QPushButton* Button(const char8_t* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setAutoDefault(false);
    return button;
}

void Centre(QWidget* window) {
    if (QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    window.setWindowTitle(QString::fromUtf8(u8"Qelvo自动任务【Ostrel专版】  BY:Vesk"));
    window.setFixedSize(359, 351);
    (new QLabel(QString::fromUtf8(u8"账号cookie："), &window))->setGeometry(8, 8, 80, 24);
    QPlainTextEdit* cookie = TextBox(&window, QFrame::StyledPanel, Qt::black);
    cookie->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cookie->setFrameShadow(QFrame::Sunken);
    cookie->setGeometry(88, 8, 264, 48);
    Button(u8"检测", &window)->setGeometry(32, 64, 80, 24);
    Button(u8"退出", &window)->setGeometry(136, 64, 80, 24);
    Button(u8"注册Pellar计划", &window)->setGeometry(232, 64, 96, 24);
    QPlainTextEdit* log = TextBox(&window, QFrame::Box, QColor(128, 128, 128));
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    log->setFrameShadow(QFrame::Plain);
    log->setLineWidth(1);
    log->setGeometry(3, 98, 352, 222);
    auto* link = new QLabel("Ostrel  bbs.ostrel.com", &window);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    link->setGeometry(75, 323, 208, 24);
    Centre(&window);
    window.show();
    Centre(&window);
    window.activateWindow();
    qelvo::bench::WaitUntilExposed(&window);
    std::printf("shown_ns %lld\npeak_kb %ld\n", qelvo::bench::NowNs(), qelvo::bench::PeakRssKb());
    return 0;
}
