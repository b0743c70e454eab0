#include <utility>

#include "platform/console/StopState.h"

namespace qelvo::platform::console {

void StopRequests::State::Stop(bool hangUp) {
    std::function<void()> call;
    {
        std::lock_guard lock(mutex);
        if (stopped)
            return;
        stopped = true;
        hungUp = hangUp;
        call = std::move(onStop);
    }
    woken.notify_all();
    if (call)
        call();
}

StopRequests::StopRequests(std::function<void()> onStop) : state_(std::make_unique<State>()) {
    state_->onStop = std::move(onStop);
    InstallStopHandlers(*state_);
}

StopRequests::~StopRequests() {
    RemoveStopHandlers();
}

bool StopRequests::Stopped() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

bool StopRequests::HungUp() const {
    std::lock_guard lock(state_->mutex);
    return state_->hungUp;
}

bool StopRequests::SleepFor(std::chrono::microseconds duration) {
    std::unique_lock lock(state_->mutex);
    return !state_->woken.wait_for(lock, duration, [this] { return state_->stopped; });
}

}  // namespace qelvo::platform::console
