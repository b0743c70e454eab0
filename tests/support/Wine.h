#pragma once
// Whether a test runs under Wine, which lacks a few things Windows has. A test that cannot hold
// there skips itself with GTEST_SKIP() and the reason, so the run lists it.

#ifdef _WIN32
#include <windows.h>
#endif

namespace qelvo {

[[nodiscard]] inline bool RunningUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace qelvo
