#pragma once
// JsonDocument's helper script as text, and its seams, for tests and benchmarks.

#include "json/JsonDocument.h"

namespace qelvo {

/// The script every document engine starts with: get__nodeValue, get__count, get__name_All,
/// get__extend and the engine's JSON support (JSON.stringify, JSON.parse, the toJSON methods,
/// Object.prototype.toJSONString and parseJSON).
extern const char* const JsonHelperScript;

/// Seams for tests. Not for the system's code.
namespace testing {
/// While false, Parse evaluates every text, JSON included, instead of decoding JSON natively;
/// returns the previous setting (true at first).
bool SetNativeJsonDecoding(bool on);
}  // namespace testing

}  // namespace qelvo
