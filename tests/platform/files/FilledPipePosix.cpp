#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/platform/files/FilledPipe.h"

namespace qelvo::platform::files::testing {

struct FilledPipe::State {
    int read = -1;
    int write = -1;
    bool wroteAll = false;
    std::thread writer;
};

FilledPipe::FilledPipe(std::string bytes) : state_(std::make_unique<State>()) {
    // A write to a pipe whose reader has gone then fails instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    state_->read = ends[0];
    state_->write = ends[1];
    state_->writer = std::thread([s = state_.get(), bytes = std::move(bytes)] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(s->write, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        s->wroteAll = done == bytes.size();
        ::close(s->write);
    });
}

FilledPipe::~FilledPipe() {
    (void)Finish();
}

BoundedRead FilledPipe::Read(std::size_t maxBytes, PastLimit past) {
    return ReadBounded(state_->read, maxBytes, past);
}

bool FilledPipe::Finish() {
    if (state_->read >= 0) {
        ::close(state_->read);
        state_->read = -1;
    }
    if (state_->writer.joinable())
        state_->writer.join();
    return state_->wroteAll;
}

BoundedRead ReadWriteEnd() {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    BoundedRead read = ReadBounded(ends[1], 10);
    ::close(ends[0]);
    ::close(ends[1]);
    return read;
}

}  // namespace qelvo::platform::files::testing
