#pragma once
// The daily run in the platform's own scheduler, for the current user: a systemd user timer
// (with a drop-in for the time) on Linux, a Task Scheduler task on Windows.

#include <string>
#include <vector>

namespace qelvo::platform::scheduler {

/// The outcome of a change; `problem` says in English what failed and how to mend it.
struct Change {
    bool ok = true;
    bool noScheduler = false;  ///< no scheduler to talk to (no user service manager runs)
    std::string problem;
    bool wasRegistered = false;  ///< RemoveDaily: a daily run was there and is gone now
};

/// Whether a daily run can be registered at all (the scheduler runs and answers), asked before
/// anything is changed; `noScheduler` with the reason and the fix when not.
[[nodiscard]] Change CheckScheduler();

/// Registers the daily run of `program` with `arguments` at `hour`:`minute` local time (the
/// run may start up to 30 minutes later, and is made up when the time was missed), replacing
/// any earlier one. All or nothing: a failure leaves what was registered before.
Change RegisterDaily(int hour, int minute, const std::string& program,
                     const std::vector<std::string>& arguments);

/// Removes the daily run; none registered is no error.
Change RemoveDaily();

struct Registration {
    bool registered = false;
    int hour = 0, minute = 0;  ///< registered: the time
    std::string nextRun;       ///< local "YYYY-MM-DD HH:MM" when the scheduler tells it
    std::string place;         ///< where it is registered, for the person
    std::string program;       ///< registered: the program the scheduler starts
    std::string problem;       ///< why the registration could not be read; empty if fine
};
[[nodiscard]] Registration QueryDaily();

}  // namespace qelvo::platform::scheduler
