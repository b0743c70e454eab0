#pragma once
// What the console tests do differently on each platform: point a standard stream elsewhere
// for a while, and make a stop request the way the system would.

#include <string>

namespace qelvo::platform::console::testing {

enum class StandardStream { kIn, kOut };

/// While alive, `stream` of this process reads from / writes to `file`, or is closed when
/// `file` is empty. The destructor puts the stream back.
class StreamSwap {
  public:
    StreamSwap(StandardStream stream, const std::string& file);
    ~StreamSwap();
    StreamSwap(const StreamSwap&) = delete;
    StreamSwap& operator=(const StreamSwap&) = delete;

  private:
    StandardStream stream_;
    long long saved_;
};

/// Why this process cannot be sent a stop request here; empty when it can (always on POSIX;
/// on Windows when it has or can get a console).
[[nodiscard]] std::string StopRequestUnavailable();
/// Sends this process the stop request a user would (SIGTERM; Ctrl+C on its console).
/// False when it could not be sent.
bool SendStopRequest();

/// A new folder for a test's files, removed with them at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] std::string Path() const { return path_; }
    [[nodiscard]] std::string File(const std::string& name) const;

  private:
    std::string path_;
};

/// Writes `bytes` to `path`, readable by its owner alone where the platform has modes.
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace qelvo::platform::console::testing
