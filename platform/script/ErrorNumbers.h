#pragma once
// The engine's error numbers: what ErrorInfo::number holds, and what the child answers with.

namespace qelvo::platform::script {

/// Values of ErrorInfo::number.
inline constexpr double kErrorSyntax = 1002;  ///< the code, or text given to eval, does not compile
inline constexpr double kErrorRuntime = 5000;  ///< an exception, or the engine's process died
inline constexpr double kErrorBudget = 5001;   ///< past its time or memory budget

}  // namespace qelvo::platform::script
