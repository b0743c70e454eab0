#pragma once
// The processes behind the script engines (internal to platform/script): a ChildProcess is one
// running qelvo-script with our end of its stream; the keeper that starts, spares and reaps them
// is ChildProcess.cpp's, a platform's own part ChildPlatform.h's.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/script/Protocol.h"

namespace qelvo::platform::script {

/// Room the child needs besides its heap's budget (its code, the C library, its stack): the
/// operating system caps the child's memory at the budget plus this, as a backstop for the
/// allocator's own count.
inline constexpr std::size_t kMemorySlack = std::size_t{256} << 20;

/// What a child is started with; spares are kept for one such key at a time.
struct ChildKey {
    std::string program;                ///< the child's executable
    std::string compiled;               ///< a bytecode dump loaded and run first (may be empty)
    std::string startup;                ///< code run next, before any call (may be empty)
    std::size_t memory = 0;             ///< the child's memory budget in bytes
    std::chrono::milliseconds time{0};  ///< how long the start-up code may run
    bool operator==(const ChildKey&) const = default;
};

class ChildProcess {
  public:
    enum class Result { kAnswered, kTimedOut, kDied };
    enum class Io { kDone, kTimedOut, kBroken };
    /// A platform's state of one child (its process, its stream), defined by its file.
    struct Native;

    /// Lets the child go: an idle one is ended by the keeper, one at work is killed at once
    /// (and reaped by the keeper).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Sends `request` (a whole message) and reads the first answer's body into `answer`,
    /// all before `deadline`. Past it the child is killed (kTimedOut). kDied: the stream
    /// broke or the child answered out of turn; `status` then holds how the child ended.
    Result Exchange(const std::string& request, std::string& answer,
                    std::chrono::steady_clock::time_point deadline, int& status);
    /// The next answer of a request that has several, the same way.
    Result Receive(std::string& answer, std::chrono::steady_clock::time_point deadline,
                   int& status);

    [[nodiscard]] long pid() const { return pid_; }

    /// A child that has run `key.startup` and waits for requests: a spare when one is ready
    /// for this key, else a new one (waiting for it). Null when no child can be started.
    /// Once spares are kept (see Prepare), a replacement for the key is then started in the
    /// background.
    static std::unique_ptr<ChildProcess> Take(const ChildKey& key);
    /// Whether a child of `program` can be had: a spare of it is ready, or else the file is
    /// runnable (a file system look that would otherwise fall on every Parse).
    [[nodiscard]] static bool Startable(const std::string& program);
    /// Starts the spares for `key` in the background unless they are ready or starting, and
    /// keeps them from then on: each one taken is replaced.
    static void Prepare(const ChildKey& key);
    /// Whether spares are kept (Prepare was asked, or the test seam below says so).
    [[nodiscard]] static bool SparesKept();
    /// Test seams: whether spares are kept (false until Prepare; without, a child starts for
    /// each Take that finds none); waits until the spares being started are ready or have
    /// failed; how many spares are ready now.
    static void SetKeepSpare(bool keep);
    static void AwaitSpare();
    [[nodiscard]] static std::size_t SparesReady();
    /// Benchmark seams: how long after a Take its replacement starts while another spare is
    /// ready (returns the previous delay); how many Takes found no spare and waited for a start.
    static std::chrono::milliseconds SetRearmDelay(std::chrono::milliseconds delay);
    static std::uint64_t WaitedStarts();
    /// Test seam: the program children start from now on (empty: ChildProgram()'s default).
    static void SetProgram(std::string path);

  private:
    friend class Keeper;
    friend std::unique_ptr<ChildProcess> Spawn(const ChildKey& key);
    struct NativeDeleter {
        void operator()(Native* native) const;  // closes what the child left open
    };
    using NativeHandle = std::unique_ptr<Native, NativeDeleter>;
    ChildProcess(long pid, Native* native) : pid_(pid), native_(native) {}
    // Kills the child for good and gives its status.
    int End();
    // Once taken as a spare: wakes the keeper to plan the spare's replacement.
    void PlanReplacement();

    long pid_;
    NativeHandle native_;
    protocol::Splitter inbox_;
    bool settled_ = false;     // killed and reaped, or handed to the keeper to reap
    bool busy_ = false;        // a request of ours is still being answered
    bool wakeKeeper_ = false;  // taken as a spare: the keeper is to plan its replacement
};

/// What ended a child, from the status Exchange gave with kDied.
[[nodiscard]] std::string Ended(int status);
/// Where qelvo-script is looked for: beside the running executable unless a test says where;
/// empty (no engine) when the running executable cannot be found.
[[nodiscard]] std::string ChildProgram();

}  // namespace qelvo::platform::script
