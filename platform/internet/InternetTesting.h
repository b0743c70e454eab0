#pragma once
// The internet layer's seams for tests.

#include <string>

#include "platform/internet/Limits.h"

namespace qelvo::platform::internet {

/// Seams for tests. Not for the system's code, which always runs with the defaults.
namespace testing {
/// Process-wide time limits, read when a request is sent; tests shorten them.
void SetTimeouts(const Timeouts& timeouts);
/// A PEM file of CA certificates trusted in place of the default bundle (the system's
/// certificate directory stays trusted); "" = the system trust store only.
void SetCaFile(std::string path);
/// Forgets every cookie of the process cookie store.
void ClearCookieStore();
}  // namespace testing

}  // namespace qelvo::platform::internet
