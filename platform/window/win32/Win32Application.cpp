#include "platform/window/Application.h"

#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <objbase.h>

namespace qelvo::platform::window {

struct Application::Impl {
    bool comReady = false;
};

Application::Application(int& /*argc*/, char** /*argv*/) : impl_(std::make_unique<Impl>()) {
    // The shell's "open" (the browser hand-off) may use COM on this thread.
    impl_->comReady =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
}

Application::~Application() {
    if (impl_->comReady)
        CoUninitialize();
}

}  // namespace qelvo::platform::window
