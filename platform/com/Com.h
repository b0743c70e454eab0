#pragma once
// A per-thread count of component-library initialisations, and nothing else.
//
// The JSON document (for its engine's lifetime) and the charset conversion (for one call) pair
// Initialize with Uninitialize, as code over a real component library must. Here no such library
// exists: these calls only count, and nothing reads the count but tests. The pairs stay so that
// a port to a platform whose script engine or converter does need the initialisation has its
// call sites already in place and proven balanced on every path (early returns, moves, copies
// that outlive their source). Removing them changes no behaviour.

namespace qelvo::platform::com {

/// Counts one initialisation on the calling thread.
void Initialize();
/// Undoes one Initialize on the calling thread; never goes below zero.
void Uninitialize();
/// How many initialisations are outstanding on the calling thread.
[[nodiscard]] int InitCount();

}  // namespace qelvo::platform::com
