#pragma once
// The notice channels' list (URLs that hold keys), kept beside the cookie and protected the
// same way (ProtectedStore.h): ~/.config/qelvo/channels, %LOCALAPPDATA%\Qelvo\channels.dat.

#include "platform/files/ProtectedStore.h"

namespace qelvo::platform::files {

/// A list of a few dozen URLs is a few kilobytes; 256 KiB is not one we stored.
inline constexpr ProtectedFile kChannelFile{.name = "channels",
                                            .what = "the notice channels",
                                            .storeAgain = "qelvo --notify add",
                                            .maxBytes = 256 * 1024};

}  // namespace qelvo::platform::files
