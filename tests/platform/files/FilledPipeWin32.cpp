#include <windows.h>

#include <thread>

#include "tests/platform/files/FilledPipe.h"

namespace qelvo::platform::files::testing {

struct FilledPipe::State {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    bool wroteAll = false;
    std::thread writer;
};

FilledPipe::FilledPipe(std::string bytes) : state_(std::make_unique<State>()) {
    if (!::CreatePipe(&state_->read, &state_->write, nullptr, 0))
        return;
    state_->writer = std::thread([s = state_.get(), bytes = std::move(bytes)] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD n = 0;
            if (!::WriteFile(s->write, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                             &n, nullptr) ||
                n == 0)
                break;
            done += n;
        }
        s->wroteAll = done == bytes.size();
        ::CloseHandle(s->write);
    });
}

FilledPipe::~FilledPipe() {
    (void)Finish();
}

BoundedRead FilledPipe::Read(std::size_t maxBytes, PastLimit past) {
    return ReadBounded(state_->read, maxBytes, past);
}

bool FilledPipe::Finish() {
    if (state_->read) {
        ::CloseHandle(state_->read);
        state_->read = nullptr;
    }
    if (state_->writer.joinable())
        state_->writer.join();
    return state_->wroteAll;
}

BoundedRead ReadWriteEnd() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0))
        return {};
    BoundedRead got = ReadBounded(write, 10);
    ::CloseHandle(read);
    ::CloseHandle(write);
    return got;
}

}  // namespace qelvo::platform::files::testing
