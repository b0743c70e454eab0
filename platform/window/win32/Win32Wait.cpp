/*
 * Arms a one-shot timer and waits for either it or the thread's input, sending any input through
 * this layer's dispatch so the live windows' filters see it first. A wait that ends on input
 * leaves the timer armed for the next wait.
 */
#include "platform/window/Wait.h"

#include <windows.h>

#include "platform/window/WaitSeams.h"
#include "platform/window/win32/Win32Messages.h"

namespace qelvo::platform::window {

struct WaitableTimer::Impl {
    HANDLE timer = nullptr;
    bool armed = false;
};

WaitableTimer::WaitableTimer() : impl_(std::make_unique<Impl>()) {
    impl_->timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);  // auto-reset, unnamed
}

WaitableTimer::~WaitableTimer() {
    if (impl_->timer)
        CloseHandle(impl_->timer);
}

bool WaitableTimer::Set(std::int64_t dueTime) {
    if (detail::TimersFail() || !impl_->timer)
        return false;
    LARGE_INTEGER due;
    // Zero or above is an absolute time long past, which fires at once, as the system has it.
    due.QuadPart = dueTime;
    impl_->armed = SetWaitableTimer(impl_->timer, &due, 0, nullptr, nullptr, FALSE) != FALSE;
    return impl_->armed;
}

int WaitForTimerOrInput(WaitableTimer& timer) {
    detail::CountEventPass();
    WaitableTimer::Impl& t = *timer.impl_;
    if (!t.armed)
        return kWaitFailed;
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, &t.timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // The timer is the only handle waited on, so WAIT_OBJECT_0 is the timer. With a period of 0 it
    // fires once and must be Set again.
    if (woke == WAIT_OBJECT_0) {
        t.armed = false;
        return kTimerSignalled;
    }
    if (woke == WAIT_FAILED)
        return kWaitFailed;
    // Any other wake-up is input, dispatched here before returning.
    detail::DispatchPending();
    return kInputWaiting;
}

void ProcessPendingEvents() {
    detail::CountEventPass();
    detail::DispatchPending();
}

}  // namespace qelvo::platform::window
