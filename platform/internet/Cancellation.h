#pragma once
// Ending one thread's requests from another thread (the sending thread's transfer loop,
// Transfer.cpp, watches it).

#include <memory>

namespace qelvo::platform::internet {

/// Ends the requests of one thread from another: bind it to the sending thread with a
/// CancellationScope; Cancel then ends the transfer in flight there at once (its connection
/// is closed) and fails that Send and every later one under the scope, which never connect.
class Cancellation {
  public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    /// Any thread, any number of times.
    void Cancel();
    [[nodiscard]] bool Cancelled() const;

    struct State;

  private:
    friend class CancellationScope;
    std::unique_ptr<State> state_;
};

/// While alive, the requests sent on the thread that made it obey `cancellation`, which must
/// outlive it. Scopes nest; the innermost counts.
class CancellationScope {
  public:
    explicit CancellationScope(Cancellation& cancellation);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

  private:
    Cancellation::State* outer_;
};

}  // namespace qelvo::platform::internet
