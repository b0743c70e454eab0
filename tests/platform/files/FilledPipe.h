#pragma once
// A pipe that a thread of its own fills with given bytes and then closes, for the bounded read:
// its read end in the system's own form, and whether the writer got all of it in.

#include <memory>
#include <string>

#include "platform/files/BoundedRead.h"

namespace qelvo::platform::files::testing {

class FilledPipe {
  public:
    explicit FilledPipe(std::string bytes);
    ~FilledPipe();
    FilledPipe(const FilledPipe&) = delete;
    FilledPipe& operator=(const FilledPipe&) = delete;

    /// ReadBounded on the read end.
    [[nodiscard]] BoundedRead Read(std::size_t maxBytes, PastLimit past);
    /// Closes the read end, waits for the writer and tells whether every byte was written.
    [[nodiscard]] bool Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

/// ReadBounded on the write end of a fresh pipe, which cannot be read.
[[nodiscard]] BoundedRead ReadWriteEnd();

}  // namespace qelvo::platform::files::testing
