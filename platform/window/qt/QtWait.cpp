/*
 * Builds the waitable timer and the event waits on a single-shot precise Qt timer and the
 * application's event processing. Set works out a deadline and arms the timer. Each timeout
 * re-arms it until the deadline has passed, then raises signalled. WaitForTimerOrInput lets the
 * toolkit deliver events and reads that flag to tell the timer apart from other input.
 */
#include "platform/window/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <limits>

#include "platform/window/WaitSeams.h"

namespace qelvo::platform::window {

namespace {

std::int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct WaitableTimer::Impl {
    QTimer timer;
    std::int64_t deadlineUs = 0;
    bool armed = false;
    bool signalled = false;

    // The toolkit's timers count in int milliseconds; longer pauses re-arm until the
    // deadline has passed. A timer that fires early is re-armed for the rest as well.
    void Arm() {
        const std::int64_t leftUs = deadlineUs - NowUs();
        if (leftUs <= 0) {
            signalled = true;
            return;
        }
        // Rounding up keeps the timer from firing before the deadline: 1500 µs left arms it for 2
        // ms.
        const std::int64_t leftMs = (leftUs + 999) / 1000;
        timer.start(
            static_cast<int>(std::min<std::int64_t>(leftMs, std::numeric_limits<int>::max())));
    }
};

WaitableTimer::WaitableTimer() : impl_(std::make_unique<Impl>()) {
    impl_->timer.setSingleShot(true);
    impl_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->timer, &QTimer::timeout, [impl = impl_.get()] { impl->Arm(); });
}

WaitableTimer::~WaitableTimer() = default;

bool WaitableTimer::Set(std::int64_t dueTime) {
    // A QTimer needs a QCoreApplication; without one, or when detail::TimersFail() says so, Set
    // reports failure and leaves the timer as it was.
    if (detail::TimersFail() || !QCoreApplication::instance())
        return false;
    impl_->signalled = false;
    const std::int64_t waitUs = DueTimeToWaitUs(dueTime);
    impl_->deadlineUs = NowUs() + waitUs;
    impl_->armed = true;
    // A zero wait counts as due at once, without starting the timer.
    if (waitUs == 0) {
        impl_->signalled = true;
        return true;
    }
    impl_->Arm();
    // True when the timer is running or the deadline had already passed in Arm.
    return impl_->timer.isActive() || impl_->signalled;
}

int WaitForTimerOrInput(WaitableTimer& timer) {
    detail::CountEventPass();
    WaitableTimer::Impl& t = *timer.impl_;
    if (!t.armed)
        return kWaitFailed;
    // Blocks until some event arrives, and the timer's timeout counts as one. The flag checked
    // afterwards decides between a timer result and other input.
    if (!t.signalled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!t.signalled)
        return kInputWaiting;
    t.signalled = false;
    t.armed = false;
    return kTimerSignalled;
}

void ProcessPendingEvents() {
    detail::CountEventPass();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace qelvo::platform::window
