#pragma once
// The daily run's ping URL (which may hold the monitor's key), kept beside the cookie and
// protected the same way (ProtectedStore.h): ~/.config/qelvo/ping, %LOCALAPPDATA%\Qelvo\ping.dat.

#include "platform/files/ProtectedStore.h"

namespace qelvo::platform::files {

/// One URL of at most a few kilobytes; larger is not one we stored.
inline constexpr ProtectedFile kPingFile{
    .name = "ping", .what = "the ping URL", .storeAgain = "qelvo --ping", .maxBytes = 8 * 1024};

}  // namespace qelvo::platform::files
