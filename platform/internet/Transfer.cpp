#include "platform/internet/Transfer.h"

#include "platform/internet/Cancellation.h"
#include "platform/internet/CurlLibrary.h"

#include <mutex>

namespace qelvo::platform::internet {

namespace {

const curl::Api& Curl() {
    return curl::Library();
}

}  // namespace

struct Cancellation::State {
    std::mutex mutex;
    bool cancelled = false;
    CURLM* polling = nullptr;  // the transfer in flight on the bound thread, if any
};

namespace {

thread_local Cancellation::State* t_cancellation = nullptr;

// How long a transfer sleeps at most between two looks at its own timers (stall watch); a
// Cancel wakes it at once.
constexpr int kPollSliceMs = 1000;

// Makes one transfer reachable by the thread's Cancellation while it runs.
class CancelWatch {
  public:
    explicit CancelWatch(CURLM* multi) : state_(t_cancellation) {
        if (state_ != nullptr) {
            std::lock_guard lock(state_->mutex);
            state_->polling = multi;
        }
    }
    ~CancelWatch() {
        if (state_ != nullptr) {
            std::lock_guard lock(state_->mutex);
            state_->polling = nullptr;
        }
    }
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    bool Cancelled() const {
        if (state_ == nullptr) {
            return false;
        }
        std::lock_guard lock(state_->mutex);
        return state_->cancelled;
    }

  private:
    Cancellation::State* state_;
};

CURLcode FinishedResult(CURLM* multi) {
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            return message->data.result;
        }
    }
    return CURLE_OK;
}

}  // namespace

// Sleeps in the library's poll between the transfer's steps.
CURLcode detail::RunTransfer(CURLM* multi, CURL* curl, bool* cancelled) {
    return RunTransfer(multi, curl, cancelled, {});
}

CURLcode detail::RunTransfer(CURLM* multi, CURL* curl, bool* cancelled,
                             const std::function<void()>& beforeRemoval) {
    *cancelled = false;
    if (multi == nullptr || Curl().multi_add_handle(multi, curl) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_FAILED_INIT;
    {
        const CancelWatch watch(multi);
        for (;;) {
            if (watch.Cancelled()) {
                *cancelled = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (Curl().multi_perform(multi, &running) != CURLM_OK) {
                break;
            }
            if (running == 0) {
                result = FinishedResult(multi);
                break;
            }
            Curl().multi_poll(multi, nullptr, 0, kPollSliceMs, nullptr);
        }
    }
    if (*cancelled && beforeRemoval) {
        beforeRemoval();
    }
    // Removing an unfinished transfer closes its connection.
    Curl().multi_remove_handle(multi, curl);
    return result;
}

Cancellation::Cancellation() : state_(std::make_unique<State>()) {}
Cancellation::~Cancellation() = default;

void Cancellation::Cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
    if (state_->polling != nullptr) {
        Curl().multi_wakeup(state_->polling);
    }
}

bool Cancellation::Cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

CancellationScope::CancellationScope(Cancellation& cancellation) : outer_(t_cancellation) {
    t_cancellation = cancellation.state_.get();
}

CancellationScope::~CancellationScope() {
    t_cancellation = outer_;
}

}  // namespace qelvo::platform::internet
