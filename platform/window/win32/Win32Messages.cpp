#include "platform/window/win32/Win32Messages.h"

#include <algorithm>
#include <vector>

namespace qelvo::platform::window::detail {

namespace {
// Windows live on one thread, the window thread.
std::vector<MessageFilter*> g_filters;
}  // namespace

void AddFilter(MessageFilter* filter) {
    g_filters.push_back(filter);
}

void RemoveFilter(MessageFilter* filter) {
    std::erase(g_filters, filter);
}

void Dispatch(MSG& msg) {
    // A filter may destroy its window and remove itself: walk a copy.
    const std::vector<MessageFilter*> filters = g_filters;
    for (MessageFilter* filter : filters)
        if (std::find(g_filters.begin(), g_filters.end(), filter) != g_filters.end() &&
            filter->Take(msg))
            return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void DispatchPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        Dispatch(msg);
    }
}

}  // namespace qelvo::platform::window::detail
