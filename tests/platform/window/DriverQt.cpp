#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <map>
#include <memory>

#include "tests/platform/window/Driver.h"

namespace qelvo::platform::window::driver {

namespace {

QString Q(std::u8string_view s) {
    return QString::fromUtf8(reinterpret_cast<const char*>(s.data()), static_cast<int>(s.size()));
}

QWidget* Top() {
    QWidget* any = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && !top->inherits("QDialog") && top->windowType() != Qt::Dialog)
            return top;
        any = top;
    }
    return any;
}

QWidget* Find(std::u8string_view name) {
    if (QWidget* top = Top())
        if (QWidget* w = top->findChild<QWidget*>(Q(name)))
            return w;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QWidget* w = top->findChild<QWidget*>(Q(name)))
            return w;
    return nullptr;
}

std::map<int, std::unique_ptr<QTimer>>& Timers() {
    static std::map<int, std::unique_ptr<QTimer>> timers;
    return timers;
}

}  // namespace

Kind KindOf(std::u8string_view name) {
    QWidget* w = Find(name);
    if (!w)
        return Kind::kNone;
    if (qobject_cast<QPushButton*>(w))
        return Kind::kButton;
    if (qobject_cast<QCheckBox*>(w))
        return Kind::kCheckBox;
    if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QLineEdit*>(w))
        return Kind::kEditBox;
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->font().underline() ? Kind::kHyperlink : Kind::kLabel;
    return Kind::kNone;
}

Place PlaceOf(std::u8string_view name) {
    QWidget* w = Find(name);
    if (!w)
        return {};
    const QRect r = w->geometry();
    return {r.left(), r.top(), r.width(), r.height()};
}

std::string TextOf(std::u8string_view name) {
    QWidget* w = Find(name);
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        return box->toPlainText().toStdString();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text().toStdString();
    return {};
}

bool HasVerticalScrollBar(std::u8string_view name) {
    auto* box = qobject_cast<QPlainTextEdit*>(Find(name));
    return box && box->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn &&
           box->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
}

bool ScrolledToEnd(std::u8string_view name) {
    auto* box = qobject_cast<QPlainTextEdit*>(Find(name));
    return box && box->verticalScrollBar()->value() == box->verticalScrollBar()->maximum();
}

bool CaretAtEnd(std::u8string_view name) {
    auto* box = qobject_cast<QPlainTextEdit*>(Find(name));
    return box && box->textCursor().atEnd();
}

bool Checked(std::u8string_view name) {
    auto* box = qobject_cast<QCheckBox*>(Find(name));
    return box && box->isChecked();
}

bool Enabled(std::u8string_view name) {
    QWidget* w = Find(name);
    return w && w->isEnabled();
}

Alert AlertOf(std::u8string_view name) {
    QWidget* w = Find(name);
    if (!w)
        return {};
    return {w->palette().color(QPalette::WindowText) == QColor(255, 0, 0),
            w->toolTip().toStdString()};
}

bool HasFocus(std::u8string_view name) {
    QWidget* w = Find(name);
    return w && QApplication::focusWidget() == w;
}

std::vector<std::string> SystemMenu() {
    return {};  // the window system draws it; Qt offers no way into it
}

void ChooseFromSystemMenu(std::string_view) {}

bool DialogShown(Frame* frame) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->windowType() != Qt::Dialog || top->inherits("QMessageBox"))
            continue;
        if (frame) {
            frame->title = top->windowTitle().toStdString();
            frame->clientWidth = top->width();
            frame->clientHeight = top->height();
            frame->resizable = top->minimumSize() != top->maximumSize();
            frame->minimizeBox = top->windowFlags() & Qt::WindowMinimizeButtonHint;
            frame->maximizeBox = top->windowFlags() & Qt::WindowMaximizeButtonHint;
            const QWidget* owner = top->parentWidget();
            frame->offCentre =
                owner ? (top->frameGeometry().center() - owner->frameGeometry().center())
                            .manhattanLength()
                      : -1;
        }
        return true;
    }
    return false;
}

bool Shown(Frame* frame) {
    QWidget* top = Top();
    if (!top || !top->isVisible())
        return false;
    if (frame) {
        frame->title = top->windowTitle().toStdString();
        frame->clientWidth = top->width();
        frame->clientHeight = top->height();
        frame->resizable = top->minimumSize() != top->maximumSize();
        frame->minimizeBox = top->windowFlags() & Qt::WindowMinimizeButtonHint;
        frame->maximizeBox = top->windowFlags() & Qt::WindowMaximizeButtonHint;
        const QPoint centre = top->screen()->availableGeometry().center();
        frame->offCentre = (top->frameGeometry().center() - centre).manhattanLength();
    }
    return true;
}

namespace {

// QTest's events go straight to the widget; the window system would not deliver them to a
// window a modal dialog blocks.
QWidget* Reachable(std::u8string_view name) {
    QWidget* w = Find(name);
    QWidget* modal = QApplication::activeModalWidget();
    if (w && modal && w->window() != modal)
        return nullptr;
    return w;
}

// A check box takes a click on its box or its text, not on the rest of its width.
QPoint Aim(QWidget* w) {
    if (qobject_cast<QCheckBox*>(w))
        return {8, w->height() / 2};
    return w->rect().center();
}

}  // namespace

void Click(std::u8string_view name) {
    if (QWidget* w = Reachable(name))
        QTest::mouseClick(w, Qt::LeftButton, {}, Aim(w));
}

void PressRight(std::u8string_view name) {
    if (QWidget* w = Reachable(name))
        QTest::mouseClick(w, Qt::RightButton, {}, Aim(w));
}

void PressEscape(std::u8string_view name) {
    if (QWidget* w = Reachable(name))
        QTest::keyClick(w, Qt::Key_Escape);
}

void PressSpace(std::u8string_view name) {
    if (QWidget* w = Reachable(name)) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Space);
    }
}

void PressEnter(std::u8string_view name) {
    if (QWidget* w = Reachable(name))
        QTest::keyClick(w, Qt::Key_Return);
}

void Type(std::u8string_view name, std::string_view utf8) {
    QWidget* w = Find(name);
    w->setFocus();
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        box->moveCursor(QTextCursor::End);
    // Key by key with its text: QTest::keyClicks knows only ASCII.
    for (const QChar c : QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()))) {
        if (c == u'\n')
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void SetText(std::u8string_view name, std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    QWidget* w = Find(name);
    if (auto* box = qobject_cast<QPlainTextEdit*>(w))
        box->setPlainText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(text);
}

void CloseBox() {
    if (QWidget* top = Top())
        top->close();
}

MessageBoxSeen DismissMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
        return {};
    const MessageBoxSeen seen{box->windowTitle().toStdString(),
                              box->text().toStdString(),
                              static_cast<int>(box->buttons().size()),
                              box->button(QMessageBox::Ok) != nullptr,
                              box->icon() != QMessageBox::NoIcon,
                              box->parentWidget() != nullptr,
                              box->windowModality() == Qt::ApplicationModal};
    box->button(QMessageBox::Ok)->click();
    return seen;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int After(int ms, std::function<void()> action) {
    static int lastId = 0;
    const int id = ++lastId;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);  // a coarse one may fire 5 % early
    QObject::connect(timer.get(), &QTimer::timeout, [id, action = std::move(action)] {
        // The timer goes only after the action: it may be running the loop the action ends.
        auto self = std::move(Timers()[id]);
        Timers().erase(id);
        action();
        self.release()->deleteLater();
    });
    timer->start(ms);
    Timers()[id] = std::move(timer);
    return id;
}

bool Cancel(int id) {
    return Timers().erase(id) > 0;
}

}  // namespace qelvo::platform::window::driver
