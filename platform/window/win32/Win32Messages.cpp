/*
 * Keeps the window thread's message filters and counts of nested loops and open system boxes.
 * Dispatch offers each message to every still-registered filter before translating and dispatching
 * it. A WM_QUIT met by DispatchPending is kept and posted again only when the last LoopScope ends.
 * The last SystemBox to close calls BoxClosed on each filter.
 */
#include "platform/window/win32/Win32Messages.h"

#include <algorithm>
#include <vector>

namespace qelvo::platform::window::detail {

namespace {
// Windows live on one thread, the window thread.
std::vector<MessageFilter*> g_filters;
bool g_quitKept = false;
int g_quitCode = 0;
int g_loops = 0;
int g_boxes = 0;
}  // namespace

void AddFilter(MessageFilter* filter) {
    g_filters.push_back(filter);
}

void RemoveFilter(MessageFilter* filter) {
    std::erase(g_filters, filter);
}

void Dispatch(MSG& msg, bool translate) {
    // A filter may destroy its window and remove itself: walk a copy.
    const std::vector<MessageFilter*> filters = g_filters;
    for (MessageFilter* filter : filters)
        if (std::find(g_filters.begin(), g_filters.end(), filter) != g_filters.end() &&
            filter->Take(msg))
            return;
    if (translate)
        TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void DispatchPending() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The rest of the queue is left for the outer loop, which will see the reposted quit.
        if (msg.message == WM_QUIT) {
            KeepQuit(static_cast<int>(msg.wParam));
            return;
        }
        Dispatch(msg);
    }
}

bool QuitPending() {
    return g_quitKept;
}

void KeepQuit(int exitCode) {
    g_quitKept = true;
    g_quitCode = exitCode;
}

LoopScope::LoopScope() {
    ++g_loops;
}

LoopScope::~LoopScope() {
    // With two nested loops, the inner one's end leaves the quit kept; the outer one's end posts
    // it.
    if (--g_loops == 0 && g_quitKept) {
        g_quitKept = false;
        PostQuitMessage(g_quitCode);
    }
}

SystemBox::SystemBox() {
    ++g_boxes;
}

SystemBox::~SystemBox() {
    // Only the outermost box's close reaches the filters.
    if (--g_boxes > 0)
        return;
    const std::vector<MessageFilter*> filters = g_filters;
    for (MessageFilter* filter : filters)
        if (std::find(g_filters.begin(), g_filters.end(), filter) != g_filters.end())
            filter->BoxClosed();
}

bool InSystemBox() {
    return g_boxes > 0;
}

}  // namespace qelvo::platform::window::detail
