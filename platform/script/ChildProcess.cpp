// What both platforms share: the exchange of messages over the platform's stream functions,
// and the keeper, one long-lived thread that starts every child, keeps two spares ready
// (already past their start-up code) and reaps the children let go, off the caller's thread.
// Also here: which program a child runs, which tests may change. What a platform does
// differently is its file's (ChildProcessLinux.cpp, ChildProcessWin32.cpp): starting a child,
// the stream and process functions ChildPlatform.h lists, and its state, the opaque Native.

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/program/ProgramPath.h"
#include "platform/script/ChildPlatform.h"
#include "platform/script/ChildProcess.h"

namespace qelvo::platform::script {

namespace {

using Clock = std::chrono::steady_clock;
using Io = ChildProcess::Io;

// Spares kept ready. Two, so that taking one never has the next one's start (a process, a
// heap, the helper) run beside the caller's first calls on it: the replacement starts
// kRearmDelay later, while the other spare stands by for a Parse that comes sooner.
constexpr std::size_t kSpares = 2;

// A replacement starts this long after a spare is taken while another is still ready; at once
// when none is left (json_bench's BM_CheckRunsBackToBack counts the Parses that waited).
constexpr std::chrono::milliseconds kRearmDelay{50};

// A spare asked for in advance (Prepare, e.g. as the program's window is shown) starts this
// long after the asking, unless a Take needs it sooner: its start (a process, a heap, the
// helper) then does not compete with the window's first paint.
constexpr std::chrono::milliseconds kPrepareDelay{250};

// An idle child let go waits at most this long for the keeper to end it.
constexpr std::chrono::milliseconds kEndDelay{50};

// A child's own start (a process, a heap, the sandbox, the warm-up) may take this long beyond
// the budget of its start-up code: on a loaded machine, or under security software that scans
// every new process, a start is slow, and a script's budget is no measure of it.
constexpr std::chrono::seconds kStartAllowance{10};

// Starts of one key that fail in a row before the callers waiting for a child fail too: one
// refused or slow start is not yet a broken engine.
constexpr int kStartAttempts = 2;

std::mutex programMutex;
std::string programOverride;

}  // namespace

class Keeper {
  public:
    static Keeper& Get() {
        // Never destroyed: engines may be let go during static destruction, and the thread
        // must outlive every child it started.
        static Keeper* keeper = new Keeper();
        return *keeper;
    }

    std::unique_ptr<ChildProcess> Take(const ChildKey& key) {
        std::unique_lock lock(mutex_);
        Want(key);
        if (spares_.empty()) {
            ++waitedStarts_;
            const std::uint64_t failures = failures_;
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !spares_.empty() || failures_ != failures; });
            --waiting_;
            if (spares_.empty())
                return nullptr;
        }
        std::unique_ptr<ChildProcess> child = std::move(spares_.front());
        spares_.erase(spares_.begin());
        if (keepSpare_) {
            const bool last = spares_.empty();
            startAfter_ = Clock::now() + (last ? std::chrono::milliseconds(0) : rearmDelay_);
            // The keeper plans the replacement once the child has its first request (see
            // Exchange): woken now, it would run beside the request's sending.
            child->wakeKeeper_ = true;
        }
        return child;
    }

    bool HasSpareOf(const std::string& program) {
        std::lock_guard lock(mutex_);
        return !spares_.empty() && key_.program == program;
    }

    std::chrono::milliseconds SetRearmDelay(std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex_);
        return std::exchange(rearmDelay_, delay);
    }

    std::uint64_t WaitedStarts() {
        std::lock_guard lock(mutex_);
        return waitedStarts_;
    }

    void SetKeepSpare(bool keep) {
        std::lock_guard lock(mutex_);
        keepSpare_ = keep;
        if (!keep) {
            // Spares no longer kept are none: those ready end now.
            for (std::unique_ptr<ChildProcess>& spare : spares_)
                DropLocked(std::move(spare));
            spares_.clear();
        }
        changed_.notify_all();
    }

    void AwaitSpare() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !Short(); });
    }

    bool SparesKept() {
        std::lock_guard lock(mutex_);
        return keepSpare_;
    }

    std::size_t SparesReady() {
        std::lock_guard lock(mutex_);
        return spares_.size();
    }

    void Prepare(const ChildKey& key) {
        std::lock_guard lock(mutex_);
        const bool keeping = std::exchange(keepSpare_, true);
        if (!armed_ || !(key_ == key) || !keeping)
            startAfter_ = std::max(startAfter_, Clock::now() + kPrepareDelay);
        Want(key);
        if (!keeping)
            changed_.notify_all();  // the keeper may sleep with nothing to do until now
    }

    void Reap(long pid) {
        std::lock_guard lock(mutex_);
        dead_.push_back(pid);
        changed_.notify_all();
    }

    void Wake() { changed_.notify_all(); }

    // An idle child let go is ended on the keeper's next wake-up, or within kEndDelay: after a
    // Parse that is the replacement's start, so the old process's end (its kill, its memory
    // given back, its reaping) runs in the pause that follows instead of beside the new engine.
    void End(ChildProcess::NativeHandle child) {
        std::unique_lock lock(mutex_);
        ending_.push_back(std::move(child));
        const bool wake = sleepsUntil_ > Clock::now() + kEndDelay;
        lock.unlock();
        if (wake)
            changed_.notify_all();
    }

  private:
    Keeper() : thread_([this] { Loop(); }) { KeeperMade(); }

    // Caller holds the lock.
    void Want(const ChildKey& key) {
        if (!(key_ == key) || !armed_) {
            if (!(key_ == key)) {
                for (std::unique_ptr<ChildProcess>& spare : spares_)
                    DropLocked(std::move(spare));
                spares_.clear();
                failedStarts_ = 0;
            }
            key_ = key;
            armed_ = true;
            changed_.notify_all();
        }
    }

    // Caller holds the lock. Spares are kept only while asked for; without, a child is
    // started only for a caller waiting in Take.
    [[nodiscard]] bool Short() const {
        const std::size_t wanted = !armed_      ? 0
                                   : keepSpare_ ? kSpares
                                                : static_cast<std::size_t>(waiting_);
        return spares_.size() < wanted;
    }

    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!dead_.empty() || !ending_.empty()) {
                std::vector<long> dead;
                dead.swap(dead_);
                std::vector<ChildProcess::NativeHandle> ending;
                ending.swap(ending_);
                lock.unlock();
                for (auto& child : ending) {
                    if (long pid = Kill(*child))
                        dead.push_back(pid);
                }
                for (long pid : dead)
                    Collect(pid);
                ending.clear();  // closes their streams
                lock.lock();
                continue;
            }
            if (!Short() || (waiting_ == 0 && Clock::now() < startAfter_)) {
                // Nothing to do until woken, or until the missing spare is due.
                if (Short()) {
                    sleepsUntil_ = startAfter_;
                    changed_.wait_until(lock, startAfter_);
                } else {
                    sleepsUntil_ = Clock::time_point::max();
                    changed_.wait(lock);
                }
                sleepsUntil_ = Clock::time_point::min();
                continue;
            }
            ChildKey key = key_;
            lock.unlock();
            std::unique_ptr<ChildProcess> child = StartReady(key);
            lock.lock();
            if (!child) {
                // Only the current key's starts count: one made for a key replaced meanwhile
                // says nothing about the engines now asked for.
                if (key_ == key && ++failedStarts_ >= kStartAttempts) {
                    failedStarts_ = 0;
                    armed_ = false;  // no endless retries; the next Take or Prepare tries again
                    ++failures_;
                }
            } else if (key_ == key && Short()) {
                failedStarts_ = 0;
                spares_.push_back(std::move(child));
            } else {
                // Made for another kind, or no longer wanted (spares stopped being kept while
                // it started, and nobody waits for it).
                if (key_ == key)
                    failedStarts_ = 0;
                lock.unlock();  // its end is system calls, and may hand it back to Reap
                child.reset();
                lock.lock();
            }
            changed_.notify_all();
        }
    }

    // Caller holds the lock, which the child's own destructor would take to hand it over. A
    // spare is idle: it ends on the keeper's thread like any idle child let go.
    void DropLocked(std::unique_ptr<ChildProcess> child) {
        child->settled_ = true;
        ending_.push_back(std::move(child->native_));
    }

    static std::unique_ptr<ChildProcess> StartReady(const ChildKey& key) {
        std::unique_ptr<ChildProcess> child = Spawn(key);
        if (!child)
            return nullptr;
        std::string answer;
        int status = 0;
        // The first answer waits for the child's own start as well.
        Clock::time_point deadline = Clock::now() + kStartAllowance + key.time;
        // Precompiled start-up code first, checked to have loaded and run: a dump the child's
        // engine cannot take would otherwise leave engines without their helpers.
        if (!key.compiled.empty()) {
            if (child->Exchange(protocol::EncodeLoad(key.compiled), answer, deadline, status) !=
                ChildProcess::Result::kAnswered)
                return nullptr;
            std::optional<protocol::Answer> loaded = protocol::DecodeAnswer(answer);
            if (!loaded || loaded->outcome != protocol::Outcome::kOk)
                return nullptr;
            deadline = Clock::now() + key.time;
        }
        // Even without start-up code the child answers once: a spare is known to be up.
        if (child->Exchange(protocol::EncodeRun(protocol::Want::kNothing, key.startup), answer,
                            deadline, status) != ChildProcess::Result::kAnswered)
            return nullptr;
        return child;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    ChildKey key_;
    bool armed_ = false;
    // Off until a spare is asked for (Prepare): a process that never asks, such as a
    // windowless run with seconds between its Parses, keeps no idle engine beside its own.
    bool keepSpare_ = false;
    std::vector<std::unique_ptr<ChildProcess>> spares_;  // all started with key_
    std::uint64_t failures_ = 0;      // keys given up on, each after kStartAttempts failed starts
    int failedStarts_ = 0;            // the current key's failed starts in a row
    int waiting_ = 0;                 // callers in Take
    std::uint64_t waitedStarts_ = 0;  // Takes that found no spare ready
    std::chrono::milliseconds rearmDelay_ = kRearmDelay;
    Clock::time_point startAfter_;  // no spare starts before, unless a Take waits for one
    // When the keeper's thread wakes by itself (max: not until woken; min: it is awake).
    Clock::time_point sleepsUntil_ = Clock::time_point::min();
    std::vector<long> dead_;  // killed, to be reaped (never filled where Kill leaves none)
    // Idle children let go, to be killed, reaped and closed here.
    std::vector<ChildProcess::NativeHandle> ending_;
    std::thread thread_;  // last: starts once everything above exists
};

std::unique_ptr<ChildProcess> ChildProcess::Take(const ChildKey& key) {
    return Keeper::Get().Take(key);
}

bool ChildProcess::Startable(const std::string& program) {
    return Keeper::Get().HasSpareOf(program) || Runnable(program);
}

void ChildProcess::Prepare(const ChildKey& key) {
    Keeper::Get().Prepare(key);
}

void ChildProcess::SetKeepSpare(bool keep) {
    Keeper::Get().SetKeepSpare(keep);
}

void ChildProcess::AwaitSpare() {
    Keeper::Get().AwaitSpare();
}

bool ChildProcess::SparesKept() {
    return Keeper::Get().SparesKept();
}

std::size_t ChildProcess::SparesReady() {
    return Keeper::Get().SparesReady();
}

std::chrono::milliseconds ChildProcess::SetRearmDelay(std::chrono::milliseconds delay) {
    return Keeper::Get().SetRearmDelay(delay);
}

std::uint64_t ChildProcess::WaitedStarts() {
    return Keeper::Get().WaitedStarts();
}

void ChildProcess::PlanReplacement() {
    if (std::exchange(wakeKeeper_, false))
        Keeper::Get().Wake();
}

ChildProcess::~ChildProcess() {
    PlanReplacement();
    if (settled_)
        return;
    settled_ = true;
    // An idle child can do nothing until asked, so its end can wait for the keeper (see
    // Keeper::End). One still at work (past its budget, or left mid-answer) is killed here and
    // now.
    if (!busy_) {
        Keeper::Get().End(std::move(native_));
        return;
    }
    if (long pid = Kill(*native_))
        Keeper::Get().Reap(pid);
}

int ChildProcess::End() {
    Kill(*native_);
    settled_ = true;
    return AwaitEnd(*native_);
}

ChildProcess::Result ChildProcess::Exchange(const std::string& request, std::string& answer,
                                            Clock::time_point deadline, int& status) {
    // Bytes left from the last request: the child answered more than it was asked.
    if (!inbox_.empty()) {
        status = End();
        return Result::kDied;
    }
    busy_ = true;
    const Io sent = SendAll(*native_, request, deadline);
    PlanReplacement();
    switch (sent) {
        case Io::kDone:
            return Receive(answer, deadline, status);
        case Io::kTimedOut:
            return Result::kTimedOut;  // the destructor kills it
        case Io::kBroken:
            break;
    }
    status = End();
    return Result::kDied;
}

ChildProcess::Result ChildProcess::Receive(std::string& answer, Clock::time_point deadline,
                                           int& status) {
    busy_ = true;
    char chunk[1 << 16];
    for (;;) {
        switch (inbox_.Next(answer)) {
            case protocol::Splitter::State::kWhole:
                busy_ = false;  // until the engine asks again or waits for another answer
                return Result::kAnswered;
            case protocol::Splitter::State::kBroken:
                status = End();
                return Result::kDied;
            case protocol::Splitter::State::kMore:
                break;
        }
        std::size_t got = 0;
        switch (ReceiveSome(*native_, chunk, sizeof chunk, got, deadline)) {
            case Io::kDone:
                inbox_.Add(chunk, got);
                break;
            case Io::kTimedOut:
                return Result::kTimedOut;  // the destructor kills it
            case Io::kBroken:
                // The stream ends when the child does: its status tells how.
                status = End();
                return Result::kDied;
        }
    }
}

std::string ChildProgram() {
    static const std::string program = program::BesideRunningProgram(kChildProgramFile);
    std::lock_guard lock(programMutex);
    return programOverride.empty() ? program : programOverride;
}

void ChildProcess::SetProgram(std::string path) {
    std::lock_guard lock(programMutex);
    programOverride = std::move(path);
}

}  // namespace qelvo::platform::script
