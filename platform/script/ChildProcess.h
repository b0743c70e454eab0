#pragma once
// The processes behind the script engines (internal to platform/script).
//
// A ChildProcess is one running qelvo-script with our end of its stream. Every child is
// started by one long-lived keeper thread: the kernel kills a child when the thread that
// started it ends (PR_SET_PDEATHSIG), and the keeper's thread ends only with the program, so
// no child outlives it. The keeper also keeps one spare child ready (already past its
// start-up code) and reaps every child that is let go, off the caller's thread.
// On Windows (ChildProcessWin32.cpp) each child's job object ends it with the program instead,
// and nothing needs reaping. The keeper is shared (ChildKeeper.cpp); each platform's file
// supplies the hooks below and the stream.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace qelvo::platform::script {

/// What a child is started with; spares are kept for one such key at a time.
struct ChildKey {
    std::string program;                ///< the child's executable
    std::string startup;                ///< code run as the child's first request (may be empty)
    std::size_t memory = 0;             ///< the child's memory budget in bytes
    std::chrono::milliseconds time{0};  ///< how long the start-up code may run
    bool operator==(const ChildKey&) const = default;
};

class ChildProcess {
  public:
    enum class Result { kAnswered, kTimedOut, kDied };
    enum class Io { kDone, kTimedOut, kBroken };

    /// Lets the child go: killed at once and reaped by the keeper.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Sends `request` (a whole message) and reads the answer's body into `answer`, all
    /// before `deadline`. Past it the child is killed (kTimedOut). kDied: the stream broke;
    /// `status` then holds the child's wait status.
    Result Exchange(const std::string& request, std::string& answer,
                    std::chrono::steady_clock::time_point deadline, int& status);

    [[nodiscard]] pid_t pid() const { return pid_; }

    /// A child that has run `key.startup` and waits for requests: the spare when one is ready
    /// for this key, else a new one (waiting for it). Null when no child can be started.
    /// Either way a new spare for the key is then started in the background.
    static std::unique_ptr<ChildProcess> Take(const ChildKey& key);
    /// Starts a spare for `key` in the background unless one is ready or starting.
    static void Prepare(const ChildKey& key);
    /// Test seams: whether Take starts a new spare (true at first); waits until the spare
    /// being started is ready or has failed.
    static void SetKeepSpare(bool keep);
    static void AwaitSpare();

  private:
    friend class Keeper;
    ChildProcess(pid_t pid, int stream) : pid_(pid), stream_(stream) {}
    // The keeper's per-platform hooks. Spawn: a new child, connected, before its first
    // exchange; null on failure. Kill: ends the child without taking the keeper's lock and
    // gives the pid left to reap (0: none). Collect: reaps such a pid. KeeperMade: runs once,
    // as the keeper starts.
    static std::unique_ptr<ChildProcess> Spawn(const ChildKey& key);
    pid_t Kill();
    static void Collect(pid_t pid);
    static void KeeperMade();
    // Hands a killed child's pid to the keeper's thread to reap.
    static void ReapLater(pid_t pid);
    Io Receive(std::string& body, std::chrono::steady_clock::time_point deadline);
    // Sets the stream's receive time-out for a blocking read that ends near `deadline`, unless
    // the one set is close enough; false when the read must wait through poll instead.
    bool ArmWait(std::chrono::steady_clock::time_point deadline);
    pid_t pid_;
    int stream_;
    std::chrono::microseconds wait_{0};  // the stream's receive time-out; 0: none set
    bool settled_ = false;               // killed and reaped, or handed to the keeper to reap
    // Windows: the child's process, the job holding it, our end of its pipe.
    void* process_ = nullptr;
    void* job_ = nullptr;
    void* pipe_ = nullptr;
};

/// Whether `program` is there to be started.
[[nodiscard]] bool Runnable(const std::string& program);

/// What ended a child, from the status Exchange gave with kDied.
[[nodiscard]] std::string Ended(int status);

/// Where qelvo-script is looked for: beside the running executable unless a test says where.
[[nodiscard]] std::string ChildProgram();
/// Beside the running executable (per platform).
[[nodiscard]] std::string DefaultChildProgram();

}  // namespace qelvo::platform::script
