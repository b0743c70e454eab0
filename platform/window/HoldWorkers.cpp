#include "platform/window/HoldWorkers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace qelvo::platform::window::detail {

struct HoldWorkers::Worker {
    std::mutex mutex;
    std::condition_variable wake;  // a job or the end, for the worker
    std::condition_variable over;  // the job and its report done, for the window thread
    const std::function<void()>* job = nullptr;
    const std::function<void()>* ended = nullptr;
    bool busy = false;  // from Start until Finish; read and written on the window thread only
    bool finished = false;
    bool quit = false;
    std::atomic<bool> returned = false;
    std::thread thread;  // last: it starts once the rest is there

    Worker() : thread([this] { Loop(); }) {}

    ~Worker() {
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_one();
        thread.join();
    }

    void Loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || job; });
            if (!job)
                return;
            const auto* const work = std::exchange(job, nullptr);
            const auto* const report = ended;
            lock.unlock();
            (*work)();
            returned = true;
            (*report)();
            lock.lock();
            finished = true;
            over.notify_one();
        }
    }
};

HoldWorkers::HoldWorkers() = default;
HoldWorkers::~HoldWorkers() = default;

HoldWorkers::Worker& HoldWorkers::Start(const std::function<void()>& job,
                                        const std::function<void()>& ended) {
    auto it =
        std::find_if(workers_.begin(), workers_.end(), [](const auto& w) { return !w->busy; });
    if (it == workers_.end())
        it = workers_.insert(workers_.end(), std::make_unique<Worker>());
    Worker& worker = **it;
    worker.busy = true;
    worker.returned = false;
    {
        const std::lock_guard lock(worker.mutex);
        worker.job = &job;
        worker.ended = &ended;
        worker.finished = false;
    }
    worker.wake.notify_one();
    return worker;
}

bool HoldWorkers::Returned(const Worker& worker) {
    return worker.returned;
}

void HoldWorkers::Finish(Worker& worker) {
    std::unique_lock lock(worker.mutex);
    worker.over.wait(lock, [&worker] { return worker.finished; });
    worker.busy = false;
}

void HoldWorkers::EndIdle() {
    std::erase_if(workers_, [](const auto& w) { return !w->busy; });
}

}  // namespace qelvo::platform::window::detail
