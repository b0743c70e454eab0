#include "platform/files/BoundedRead.h"

#include <windows.h>

#include <algorithm>

namespace qelvo::platform::files {

BoundedRead ReadBounded(void* handle, std::size_t maxBytes, PastLimit past) {
    BoundedRead read;
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(static_cast<HANDLE>(handle), buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE)
                return read;
            read.end = BoundedRead::End::kFailed;
            read.error = static_cast<int>(error);
            return read;
        }
        if (n == 0)
            return read;
        const std::size_t room = maxBytes - read.bytes.size();
        read.bytes.append(buffer, std::min(static_cast<std::size_t>(n), room));
        if (n > room) {
            read.end = BoundedRead::End::kTooLarge;
            if (past == PastLimit::kStop)
                return read;
        }
    }
}

}  // namespace qelvo::platform::files
