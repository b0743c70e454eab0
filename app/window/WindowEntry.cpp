// qelvo-window: the window as a library of its own, which `qelvo` loads (Main.cpp) only when
// the window opens. Built with hidden symbols: this function is its one export.
#include "app/cli/WindowEntry.h"

#include "app/cli/CommandLine.h"
#include "app/run/Addresses.h"
#include "app/run/ExitStatus.h"
#include "app/window/Program.h"
#include "platform/window/Application.h"

// noexcept: no exception unwinds into the program (on Windows each side has a C++ run-time of
// its own); one ends the process here, as it would have ended it in the program.
extern "C" __attribute__((visibility("default"))) int qelvo_window_main(int argc,
                                                                        char** argv) noexcept {
    using namespace qelvo::app;
    // The program parsed this command line already; this side has its own service address.
    const CommandLine commandLine = ProcessCommandLine(argc, argv);
    if (commandLine.service)
        SetServiceBase(*commandLine.service);
    qelvo::platform::window::Application platform(argc, argv);
    Program program;
    program.RunMessageLoop();
    return kExitDone;
}
