/*
 * Implements the Qt window's life. Create builds the Form and its controls from the layout and
 * wires their signals, and Show centres and activates it. RunMessageLoop runs a local event loop
 * until Destroy quits it. Destroy marks the window closed, hides the form, ends any modal dialog
 * on top and quits the loops waiting on it. Widgets are deleted only by FreeWidgets: after the
 * loop returns, when no handler can still be on the stack, or in the destructor. Text is read back
 * as GBK with CR LF line breaks.
 */
#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <utility>

#include "platform/window/WindowRules.h"
#include "platform/window/qt/QtControls.h"
#include "platform/window/qt/QtText.h"
#include "platform/window/qt/QtWindow.h"

namespace qelvo::platform::window {

namespace detail {

// The event is accepted and passed on as onClose, which Create sets to Destroy, so the close box,
// Alt+F4 and the system menu all end the window the same way.
void Form::closeEvent(QCloseEvent* event) {
    event->accept();
    if (onClose)
        onClose();
}

void Form::keyPressEvent(QKeyEvent* event) {
    // Esc is consumed only when onEscape is set, that is when the layout closes on Esc; otherwise
    // it goes on to QWidget like any other key.
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
        return;
    }
    // Edit boxes that take Enter (a multi-line one) never pass it on.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnter) {
        onEnter();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace detail

Window::Window(WindowLayout layout) : impl_(std::make_unique<Impl>()) {
    impl_->layout = std::move(layout);
}

// Marking the window destroyed first makes Control return null for anything that runs during
// teardown; then the form and its child controls are deleted.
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
    // A form made for RunModal is a child of its owner's form and becomes an application-modal
    // dialog with only a title and a close box; a top-level form also gets the system menu and a
    // minimize button.
    auto* form = new detail::Form(d.ownerForm);
    d.form = form;
    if (d.ownerForm) {
        form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint);
        form->setWindowModality(Qt::ApplicationModal);
    } else {
        form->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                             Qt::WindowCloseButtonHint);
    }
    // Closing this form must not quit the application by itself.
    form->setAttribute(Qt::WA_QuitOnClose, false);
    form->setWindowTitle(detail::FromGbk(d.layout.title));
    form->setFixedSize(d.layout.clientWidth, d.layout.clientHeight);
    form->onClose = [this] { Destroy(); };
    if (d.layout.closeOnEscape)
        form->onEscape = [this] { Destroy(); };

    for (const ControlLayout& layout : d.layout.controls) {
        QWidget* control = detail::MakeControl(layout, form);
        d.controls[layout.name] = control;
        // QAbstractButton covers check boxes as well as push buttons, so both kinds report clicks.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            const bool checkBox = layout.kind == ControlKind::kCheckBox;
            QObject::connect(button, &QAbstractButton::clicked,
                             [this, button, checkBox, name = layout.name] {
                                 // clicked is emitted after Qt has toggled the box, so the toggle
                                 // is undone before the click is reported.
                                 if (checkBox)  // only SetChecked changes it
                                     button->setChecked(!button->isChecked());
                                 impl_->Fire(impl_->clicks, name);
                             });
            // Qt calls slots in connection order, so this Destroy runs after the click above has
            // been reported.
            if (layout.name == d.layout.exitButton)
                QObject::connect(button, &QAbstractButton::clicked, [this] { Destroy(); });
            // Enter anywhere in the form clicks this button through Form::keyPressEvent.
            if (layout.name == d.layout.defaultButton)
                form->onEnter = [button] { button->click(); };
        }
        detail::WatchPresses(control,
                             [this, name = layout.name] { impl_->Fire(impl_->presses, name); });
    }
    // life becomes kOpen only once every control exists, so Control finds nothing during the build
    // and onCreated sees a complete window.
    d.life = Lifetime::kOpen;
    if (auto created = d.onCreated)
        created();
}

void Window::Show() {
    Impl& d = *impl_;
    if (!IsOpen(d.life))
        return;
    detail::Centre(d.form);
    d.form->show();
    detail::Centre(d.form);  // again, now that the frame is known on systems that draw one
    // A window just mapped is on top already; raising it too would cost the window system a
    // round trip before the first paint.
    d.form->activateWindow();
}

void Window::RunMessageLoop() {
    Impl& d = *impl_;
    if (!IsOpen(d.life))
        return;
    // Destroy quits this loop through d.loop.
    QEventLoop loop;
    d.loop = &loop;
    loop.exec();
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
    // A dialog running modally on top is ended first, so its RunModal loop returns as well.
    if (d.modal)
        d.modal->Destroy();
    // The widgets stay allocated until no handler can be on the stack: a click handler may be
    // the one destroying the window, from inside its own button's signal.
    if (d.form)
        d.form->hide();
    if (d.loop)
        d.loop->quit();
    if (d.holdLoop)
        d.holdLoop->quit();
    d.workers.EndIdle();
}

std::string Window::ReadText(std::string_view controlName) const {
    QWidget* control = impl_->Control(controlName);
    QString text;
    if (auto* box = qobject_cast<QPlainTextEdit*>(control))
        text = box->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        text = line->text();
    else if (auto* label = qobject_cast<QLabel*>(control))
        text = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        text = button->text();
    return detail::ToGbk(text);
}

void Window::AppendText(std::string_view controlName, std::string_view text) {
    QWidget* control = impl_->Control(controlName);
    if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        const QString more = detail::FromGbk(WithLineBreaks(text, "\n"));
        // Moving to the end first appends the text there whatever the person has selected. Pushing
        // the scroll bar to its maximum keeps the new text in view.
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
