#pragma once
// Private to this layer: the threads that run Window::RunHoldingInput's work, kept between
// calls so a request does not pay for starting and joining a thread. Used from the window
// thread only; each back-end keeps its own wait for the end.

#include <functional>
#include <memory>
#include <vector>

namespace qelvo::platform::window::detail {

class HoldWorkers {
  public:
    struct Worker;

    HoldWorkers();
    /// Ends and joins every worker; none may be running a job.
    ~HoldWorkers();
    HoldWorkers(const HoldWorkers&) = delete;
    HoldWorkers& operator=(const HoldWorkers&) = delete;

    /// Runs `job`, then `ended`, on an idle worker (a new one when all are busy, so a call
    /// nested in another's wait never waits behind it). Both must stay alive until Finish.
    Worker& Start(const std::function<void()>& job, const std::function<void()>& ended);
    /// Whether `job` has returned.
    [[nodiscard]] static bool Returned(const Worker& worker);
    /// Waits until `job` and `ended` have returned; the worker is idle again.
    static void Finish(Worker& worker);
    /// Ends and joins the idle workers (the window is gone: no more work comes).
    void EndIdle();

  private:
    std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace qelvo::platform::window::detail
