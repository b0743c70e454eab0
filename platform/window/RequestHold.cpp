#include "platform/window/RequestHold.h"

namespace qelvo::platform::window::detail {

void RunHolding(WindowCore& core, HoldWorkers& workers, RequestHold& hold,
                const std::function<void()>& work, const std::function<void()>& onDestroyed) {
    if (!IsOpen(core.life)) {
        work();
        return;
    }
    hold.Hold();
    const std::function<void()> ended = [&hold] { hold.Wake(); };
    auto& worker = workers.Start(work, ended);
    if (!HoldWorkers::Returned(worker))
        hold.WaitForEnd();
    // The window went while the work ran: it must end soon, and nothing is given back.
    if (!IsOpen(core.life) && !HoldWorkers::Returned(worker))
        onDestroyed();
    HoldWorkers::Finish(worker);
    if (IsOpen(core.life))
        hold.Release();
    else
        workers.EndIdle();
}

}  // namespace qelvo::platform::window::detail
