// Window::RunHoldingInput on Qt: input is caught at the widgets, after the toolkit has turned
// window-system input into widget events, so a replay goes to the same control.
#include <QCoreApplication>
#include <QKeyEvent>

#include <utility>
#include <vector>

#include "platform/window/RequestHold.h"
#include "platform/window/WindowRules.h"
#include "platform/window/qt/QtWindow.h"

namespace qelvo::platform::window {

namespace {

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
// button), and posts it again on Release; sleeps in an event loop of its own meanwhile.
class QtHold final : public QObject, public detail::RequestHold {
  public:
    explicit QtHold(Window::Impl& window) : window_(window) {}
    ~QtHold() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : held_)
            delete event;
        if (holding_)
            window_.holdLoop = outer_;
    }
    QtHold(const QtHold&) = delete;
    QtHold& operator=(const QtHold&) = delete;

    void Hold() override {
        exitButton_ = window_.Control(window_.layout.exitButton);
        QCoreApplication::instance()->installEventFilter(this);
        outer_ = std::exchange(window_.holdLoop, &loop_);
        holding_ = true;
    }

    // Queued: runs on the window thread, inside exec (or at its start, if it comes first).
    void Wake() override {
        QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }

    void WaitForEnd() override { loop_.exec(); }

    // Posts the held input to the controls still there, in the order it came.
    void Release() override {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [receiver, event] : held_) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event);
            else
                delete event;
        }
        held_.clear();
    }

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType() || !IsInput(event->type()) || Passes(receiver, event))
            return false;
        held_.emplace_back(receiver, event->clone());
        return true;
    }

  private:
    // The frame is the window system's: its input never reaches a widget.
    bool Passes(QObject* receiver, QEvent* event) const {
        const bool isKey = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        return ActsDuringRequest(
            {.escapeKey = isKey && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape,
             .onExitButton = exitButton_ && receiver == exitButton_.data()},
            window_.layout.closeOnEscape);
    }

    Window::Impl& window_;
    QEventLoop loop_;
    QEventLoop* outer_ = nullptr;
    bool holding_ = false;
    QPointer<QWidget> exitButton_;
    std::vector<std::pair<QPointer<QObject>, QEvent*>> held_;
};

}  // namespace

void Window::RunHoldingInput(const std::function<void()>& work,
                             const std::function<void()>& onDestroyed) {
    QtHold hold(*impl_);
    detail::RunHolding(*impl_, impl_->workers, hold, work, onDestroyed);
}

}  // namespace qelvo::platform::window
