/*
 * Implements Window on Qt in one place: the Form widget, the controls built from the layout, the
 * window's life and loops, and the holding of input while a request runs. Create builds the Form
 * and its controls, Show centres it, and RunMessageLoop runs a local QEventLoop until Destroy
 * quits it. RunHoldingInput hands the work to d.workers while an InputHold catches widget input
 * and posts it back afterwards. Destroy only hides the form and quits loops; the widgets are freed
 * later, once no handler can be on the stack. Text crosses into and out of Qt as GBK.
 */
#include "platform/window/Window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <map>
#include <utility>
#include <vector>

#include "platform/window/HoldWorkers.h"
#include "platform/window/WindowCore.h"
#include "platform/window/WindowRules.h"
#include "platform/window/qt/QtText.h"

namespace qelvo::platform::window {

namespace {

// The top-level widget: reports the close box and the Esc key instead of acting on them.
class Form : public QWidget {
  public:
    std::function<void()> onClose;
    std::function<void()> onEscape;

  protected:
    // Accepting the event and calling onClose, which Create sets to Destroy, makes the close box,
    // Alt+F4 and the system menu end the window the same way.
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (onClose)
            onClose();
    }
    // Child controls ignore Esc, so it arrives here whichever control has the focus.
    void keyPressEvent(QKeyEvent* event) override {
        // Esc is consumed only when onEscape is set; otherwise it goes to QWidget like any other
        // key.
        if (event->key() == Qt::Key_Escape && onEscape) {
            onEscape();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// Reports a left mouse button press on the control it watches; the press goes on as usual.
class PressFilter : public QObject {
  public:
    explicit PressFilter(std::function<void()> onPress, QObject* parent)
        : QObject(parent), onPress_(std::move(onPress)) {}

  protected:
    // The base filter returns false, so the press still reaches the control after onPress_ runs.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onPress_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> onPress_;
};

// Only user input counts here; paint, timer, focus and other events keep flowing, so the window
// still redraws while a request runs.
bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Holds the input that reaches widgets, except what leaves the window (Esc, the exit
// button), and posts it again on Release. Input is caught at the widgets, after the toolkit
// has turned window-system input into widget events, so a replay goes to the same control.
class InputHold : public QObject {
  public:
    // The filter is installed on the application object, so it sees events for every widget in the
    // program, not just this window's. It is removed by Release or the destructor, whichever comes
    // first.
    InputHold(bool passEscape, QPointer<QWidget> exitButton)
        : passEscape_(passEscape), exitButton_(std::move(exitButton)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Events still in held_ were never posted and are still owned here; posted ones belong to Qt,
    // which deletes them after delivery.
    ~InputHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : held_)
            delete event;
    }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    // Posts the held input to the controls still there, in the order it came.
    void Release() {
        QCoreApplication::instance()->removeEventFilter(this);
        // A receiver deleted since reads as null through its QPointer, and its event is dropped.
        for (auto& [receiver, event] : held_) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event);
            else
                delete event;
        }
        held_.clear();
    }

  protected:
    // Returning true swallows the original. A clone is stored because the delivered event belongs
    // to its sender and may be gone once delivery returns.
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType() || !IsInput(event->type()) || Passes(receiver, event))
            return false;
        held_.emplace_back(receiver, event->clone());
        return true;
    }

  private:
    // The frame is the window system's: its input never reaches a widget.
    bool Passes(QObject* receiver, QEvent* event) const {
        // Esc counts only on a key press or release, and the exit button only for input aimed at
        // that widget itself; onFrame stays false because frame input never arrives here.
        const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        return ActsDuringRequest(
            {.escapeKey = isKey && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape,
             .onExitButton = exitButton_ && receiver == exitButton_.data()},
            passEscape_);
    }

    bool passEscape_;
    QPointer<QWidget> exitButton_;
    std::vector<std::pair<QPointer<QObject>, QEvent*>> held_;
};

// The return after the switch covers a value outside the three enumerators.
QFrame::Shape FrameShape(Border border) {
    switch (border) {
        case Border::kNone:
            return QFrame::NoFrame;
        case Border::kSingle:
            return QFrame::Box;
        case Border::kSunken:
            return QFrame::StyledPanel;
    }
    return QFrame::NoFrame;
}

// setColor without a colour group sets every group, so these colours hold when the box is disabled
// or inactive too.
void StyleEditBox(QWidget* box, const ControlLayout& layout) {
    QPalette palette = box->palette();
    const QColor text(layout.textColor.red, layout.textColor.green, layout.textColor.blue);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, Qt::white);
    box->setPalette(palette);
}

// Builds one widget per layout kind, gives it the layout's name and pixel geometry, and parents it
// to the form, which owns it from then on.
QWidget* MakeControl(const ControlLayout& layout, QWidget* parent) {
    const QString text = detail::FromGbk(layout.text);
    QWidget* control = nullptr;
    switch (layout.kind) {
        case ControlKind::kLabel: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            control = label;
            break;
        }
        case ControlKind::kHyperlink: {
            auto* link = new QLabel(text, parent);
            link->setTextFormat(Qt::PlainText);
            QFont font = link->font();
            font.setUnderline(true);
            link->setFont(font);
            QPalette palette = link->palette();
            palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
            link->setPalette(palette);
            link->setCursor(Qt::PointingHandCursor);
            control = link;
            break;
        }
        case ControlKind::kButton: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);  // Enter must not press a button
            control = button;
            break;
        }
        case ControlKind::kEditBox: {
            // Lines wrap at the box's width, between words where possible, which is why the
            // horizontal scroll bar can stay off.
            if (layout.multiLine) {
                auto* box = new QPlainTextEdit(text, parent);
                box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
                box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                box->setVerticalScrollBarPolicy(layout.verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
                box->setFrameShape(FrameShape(layout.border));
                box->setFrameShadow(layout.border == Border::kSunken ? QFrame::Sunken
                                                                     : QFrame::Plain);
                if (layout.border == Border::kSingle)
                    box->setLineWidth(1);
                box->setReadOnly(layout.readOnly);
                control = box;
            } else {
                auto* box = new QLineEdit(text, parent);
                // Any border other than kNone gives the same framed single-line box.
                box->setFrame(layout.border != Border::kNone);
                box->setReadOnly(layout.readOnly);
                control = box;
            }
            StyleEditBox(control, layout);
            break;
        }
    }
    control->setObjectName(detail::FromGbk(layout.name));
    control->setGeometry(layout.left, layout.top, layout.width, layout.height);
    return control;
}

// Centres the frame, title bar included, on the work area of the window's screen or the primary
// one; with no screen at all the window stays where it is.
void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace

// The window's Qt state on top of WindowCore. form is a QPointer, so it reads null once the form
// is deleted. controls maps layout names to widgets, and loop and holdLoop are the loops Destroy
// must quit.
struct Window::Impl : detail::WindowCore {
    QPointer<Form> form;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, QPointer<QWidget>, std::less<>> controls;
    QEventLoop* loop = nullptr;
    QEventLoop* holdLoop = nullptr;  // the wait of RunHoldingInput, while one runs
    detail::HoldWorkers workers;

    // Null unless the window is open, so every control call on a window not yet created or already
    // closed does nothing.
    QWidget* Control(std::string_view name) const {
        if (!IsOpen(life))
            return nullptr;
        auto it = controls.find(name);
        return it == controls.end() ? nullptr : it->second.data();
    }

    // Deleting the form also deletes its child controls and their press filters; clearing the map
    // first drops every name, so Control finds nothing.
    void FreeWidgets() {
        controls.clear();
        delete form.data();
    }
};

Window::Window(WindowLayout layout) : impl_(std::make_unique<Impl>()) {
    impl_->layout = std::move(layout);
}

// Marking the window destroyed before freeing makes Control return null for anything that runs
// during teardown.
Window::~Window() {
    impl_->MarkDestroyed();
    impl_->FreeWidgets();
}

detail::WindowCore& Window::Core() const {
    return *impl_;
}

void Window::Create() {
    Impl& d = *impl_;
    if (d.life != Lifetime::kNotCreated)
        return;
    // The form has no parent, so every window made here is top-level.
    auto* form = new Form;
    d.form = form;
    form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
    // Closing this form must not quit the application by itself.
    form->setAttribute(Qt::WA_QuitOnClose, false);
    form->setWindowTitle(detail::FromGbk(d.layout.title));
    // The client size is fixed, so the window cannot be resized.
    form->setFixedSize(d.layout.clientWidth, d.layout.clientHeight);
    form->onClose = [this] { Destroy(); };
    if (d.layout.closeOnEscape)
        form->onEscape = [this] { Destroy(); };

    for (const ControlLayout& layout : d.layout.controls) {
        QWidget* control = MakeControl(layout, form);
        d.controls[layout.name] = control;
        // Only push buttons report clicks; QCheckBox does not derive from QPushButton, so a check
        // box takes no part in this branch.
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QObject::connect(button, &QPushButton::clicked,
                             [this, name = layout.name] { impl_->Fire(impl_->clicks, name); });
            // Qt calls slots in connection order, so this Destroy runs after the click above has
            // been reported.
            if (layout.name == d.layout.exitButton)
                QObject::connect(button, &QPushButton::clicked, [this] { Destroy(); });
        }
        // Every control reports left presses, whatever its kind, labels and links included; the
        // filter is deleted with its control.
        control->installEventFilter(new PressFilter(
            [this, name = layout.name] { impl_->Fire(impl_->presses, name); }, control));
    }
    // life becomes kOpen only once every control exists, so onCreated sees a complete window.
    d.life = Lifetime::kOpen;
    if (auto created = d.onCreated)
        created();
}

void Window::Show() {
    Impl& d = *impl_;
    if (!IsOpen(d.life))
        return;
    CentreOnScreen(d.form);
    d.form->show();
    CentreOnScreen(d.form);  // again, now that the frame is known on systems that draw one
    // A window just mapped is on top already; raising it too would cost the window system a
    // round trip before the first paint.
    d.form->activateWindow();
}

// Does nothing unless the window is open; otherwise it returns only after Destroy has quit the
// loop.
void Window::RunMessageLoop() {
    Impl& d = *impl_;
    if (!IsOpen(d.life))
        return;
    QEventLoop loop;
    d.loop = &loop;
    loop.exec();
    // Clearing d.loop keeps a later Destroy from quitting a loop that no longer exists.
    d.loop = nullptr;
    // Every handler has returned by now, so the controls can go.
    if (IsClosed(d.life))
        d.FreeWidgets();
}

void Window::Destroy() {
    Impl& d = *impl_;
    // A call that MarkDestroyed does not accept returns here, so a repeated Destroy changes
    // nothing.
    if (!d.MarkDestroyed())
        return;
    // The widgets stay allocated until no handler can be on the stack: a click handler may be
    // the one destroying the window, from inside its own button's signal.
    if (d.form)
        d.form->hide();
    if (d.loop)
        d.loop->quit();
    // Quitting the hold loop as well lets RunHoldingInput return and finish even though the work
    // may still be running.
    if (d.holdLoop)
        d.holdLoop->quit();
    d.workers.EndIdle();
}

void Window::RunHoldingInput(const std::function<void()>& work,
                             const std::function<void()>& onDestroyed) {
    Impl& d = *impl_;
    // On a window that is not open, the work runs directly on this thread with no hold, and
    // onDestroyed is never called.
    if (!IsOpen(d.life)) {
        work();
        return;
    }
    // The hold starts catching input as soon as it is built, before the work starts, so nothing
    // the person does reaches a control until Release.
    InputHold hold(d.layout.closeOnEscape, d.Control(d.layout.exitButton));
    QEventLoop loop;
    // The previous hold loop is saved and put back below, so a nested RunHoldingInput leaves the
    // outer one as Destroy's target again.
    QEventLoop* const outer = std::exchange(d.holdLoop, &loop);
    // Queued: runs on this thread, inside exec (or at its start, if it comes first).
    const std::function<void()> ended = [&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    };
    auto& worker = d.workers.Start(work, ended);
    // If the work has already returned, the wait is skipped; otherwise the loop runs until ended
    // or Destroy quits it.
    if (!detail::HoldWorkers::Returned(worker))
        loop.exec();
    // onDestroyed runs only when the window was destroyed while the work had not yet returned, for
    // example after Esc closes the window during a long request.
    if (!IsOpen(d.life) && !detail::HoldWorkers::Returned(worker))
        onDestroyed();
    // Finish is reached on every path out of the wait.
    detail::HoldWorkers::Finish(worker);
    d.holdLoop = outer;
    // Held input is replayed only into an open window; on a destroyed one it is deleted with the
    // hold when the function returns.
    if (IsOpen(d.life))
        hold.Release();
    else
        d.workers.EndIdle();
}

std::string Window::ReadText(std::string_view controlName) const {
    QWidget* control = impl_->Control(controlName);
    QString text;
    // Multi-line text comes back with CR LF breaks: "a\nb" in the box reads as "a\r\nb".
    if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        text = box->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        text = line->text();
    else if (auto* label = qobject_cast<QLabel*>(control))
        text = label->text();
    else if (auto* button = qobject_cast<QPushButton*>(control))
        text = button->text();
    // An unknown name or a window that is not open gives an empty string.
    return detail::ToGbk(text);
}

void Window::AppendText(std::string_view controlName, std::string_view text) {
    QWidget* control = impl_->Control(controlName);
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        const QString more = detail::FromGbk(WithLineBreaks(text, "\n"));
        // Moving to the end first appends after any selection the person made; the scroll bar is
        // then pushed to its maximum so the new text shows.
        box->moveCursor(QTextCursor::End);
        box->insertPlainText(more);
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        // A single-line box inserts the text as given, with no line-break conversion.
        line->end(false);
        line->insert(detail::FromGbk(text));
    }
}

}  // namespace qelvo::platform::window
