#pragma once
// The lines of the newest scheduled run, kept for a person who was not there to read them (a
// run the scheduler started has no console, and the journal is not where a person looks).

#include <cstddef>
#include <string>
#include <string_view>

namespace qelvo::app {

/// A last-run log larger than this keeps its first lines and one that says the rest was cut:
/// a whole run writes a few kilobytes.
inline constexpr std::size_t kMaxLastRunLogBytes = 64 * 1024;

/// "last-run.log" in `folder` (the state folder), begun anew by each scheduled run.
[[nodiscard]] std::string LastRunLogPath(const std::string& folder);

/// One scheduled run's log: the run's lines and the program's messages as they come, each
/// appended at once (a crash keeps what was written), UTF-8 lines ending with "\n". Never the
/// cookie: only what the run shows on standard output and error goes in. A log that cannot be
/// written costs the run nothing.
class LastRunLog {
  public:
    /// Begins the log in `folder` empty, replacing the last run's.
    explicit LastRunLog(const std::string& folder);
    void Line(std::string_view utf8);

  private:
    std::string path_;
    std::size_t bytes_ = 0;
    bool ok_ = false;
};

}  // namespace qelvo::app
