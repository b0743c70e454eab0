// A window as a modal dialog of another, and work deferred past the events waiting now.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <utility>

#include "platform/window/qt/QtWindow.h"

namespace qelvo::platform::window {

void detail::Centre(QWidget* window) {
    QRect frame = window->frameGeometry();
    if (QWidget* owner = window->parentWidget()) {
        frame.moveCenter(owner->frameGeometry().center());
    } else {
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        frame.moveCenter(screen->availableGeometry().center());
    }
    window->move(frame.topLeft());
}

void Window::RunModal(Window& owner) {
    Impl& d = *impl_;
    Impl& o = *owner.impl_;
    if (d.life != Lifetime::kNotCreated || !IsOpen(o.life))
        return;
    d.ownerForm = o.form;
    Create();
    if (!IsOpen(d.life))
        return;
    const QPointer<QWidget> focus = o.form->focusWidget();
    Show();
    const QPointer<detail::Form> ownerForm = o.form;
    Window* const outer = std::exchange(o.modal, this);  // the owner's end ends this dialog
    QEventLoop loop;
    d.loop = &loop;
    loop.exec();
    d.loop = nullptr;
    o.modal = outer;
    Destroy();
    d.FreeWidgets();
    if (ownerForm && IsOpen(o.life)) {
        ownerForm->activateWindow();
        if (focus)
            focus->setFocus();
    }
}

void Window::Defer(std::function<void()> action) {
    Impl& d = *impl_;
    if (!d.form)
        return;
    // Queued behind what waits now; the form as context drops it with the window.
    QTimer::singleShot(0, d.form.data(), [this, action = std::move(action)] {
        if (IsOpen(impl_->life))
            action();
    });
}

}  // namespace qelvo::platform::window
