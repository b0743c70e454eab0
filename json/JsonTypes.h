#pragma once
// The kind of a value and the engine's error record, as JsonDocument hands them out.

#include <cstdint>

#include "text/Text.h"

namespace qelvo {

/// The kind of value at a path (GetType).
enum class JsonValueType : std::int32_t {
    Absent = 0,  ///< null or undefined
    BooleanValue = 1,
    NumberValue = 2,
    ObjectValue = 4,
    ArrayValue = 5,
    StringValue = 6,
    OtherValue = -1,  ///< a date, a function, or the path could not be evaluated
};

/// The engine's error object as Parse hands it out. Numbers are the engine's values truncated
/// toward zero, low 32 bits.
struct ScriptError {
    std::int32_t number = 0;
    Text source;
    Text description;
    Text helpFile;
    std::int32_t helpContext = 0;
    Text text;  ///< the line of script the error is on
    std::int32_t line = 0;
    std::int32_t column = 0;
};

}  // namespace qelvo
