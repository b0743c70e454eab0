#pragma once
// A read whose code depends on a test: a value of the engine's public calls and of the wire
// that carries them to the child, so both include this and neither the other.

#include <string>

namespace qelvo::platform::script {

/// A read whose code depends on a test, run in one call: `test`, unless empty, is run and
/// holds when it gives the boolean true; then the value of `then` is read. Otherwise
/// `prelude`, unless empty, is run (its value discarded) and the value of `read` is read. Each
/// piece is compiled and run on its own, as separate calls would run it, within one budget.
struct Lookup {
    std::string test;
    std::string then;
    std::string prelude;
    std::string read;
};

}  // namespace qelvo::platform::script
