#pragma once
// Private to the Qt back-end: the window's state, shared by its files (QtWindow.cpp: life and
// loops, QtInputHold.cpp: the request's hold).

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/window/HoldWorkers.h"
#include "platform/window/Window.h"
#include "platform/window/WindowCore.h"

namespace qelvo::platform::window {

namespace detail {

// The top-level widget: reports the close box and the Esc key instead of acting on them.
class Form : public QWidget {
  public:
    explicit Form(QWidget* owner) : QWidget(owner) {}
    std::function<void()> onClose;
    std::function<void()> onEscape;
    std::function<void()> onEnter;

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Child controls ignore Esc, so it arrives here whichever control has the focus.
    void keyPressEvent(QKeyEvent* event) override;
};

/// Centres a dialog on its owner, any other window on its screen's work area.
void Centre(QWidget* window);

}  // namespace detail

struct Window::Impl : detail::WindowCore {
    QPointer<detail::Form> form;
    std::map<std::string, QPointer<QWidget>, std::less<>> controls;
    QEventLoop* loop = nullptr;
    QEventLoop* holdLoop = nullptr;  // the wait of RunHoldingInput, while one runs
    QWidget* ownerForm = nullptr;    // a dialog's owner (RunModal)
    detail::HoldWorkers workers;

    [[nodiscard]] QWidget* Control(std::string_view name) const {
        if (!IsOpen(life))
            return nullptr;
        auto it = controls.find(name);
        return it == controls.end() ? nullptr : it->second.data();
    }

    void FreeWidgets() {
        controls.clear();
        delete form.data();
    }
};

}  // namespace qelvo::platform::window
