#pragma once
// Text between the host's GBK and the engine's own encoding: UTF-8 with every UTF-16 unit on
// its own (a surrogate as a 3-byte sequence), which is also the wire's.

#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Lookup.h"

namespace qelvo::platform::script {

/// `gbk` in the engine's encoding, appended to `out`. A byte GBK cannot read decodes as the
/// GBK converter reads it (U+FFFD); ASCII is copied as it is.
void AppendToEngine(std::string& out, std::string_view gbk);
/// The same as a string of its own.
[[nodiscard]] std::string ToEngine(std::string_view gbk);
/// `lookups` in the engine's encoding: themselves when all of their code is ASCII, else
/// converted into `converted`, which the result then refers to.
[[nodiscard]] const std::vector<Lookup>& ToEngine(const std::vector<Lookup>& lookups,
                                                  std::vector<Lookup>& converted);

/// The engine's encoding as UTF-16 units: a 3-byte surrogate stays one unit, a 4-byte form
/// becomes a pair; a byte that starts no well-formed sequence, or one past U+10FFFF, becomes
/// one U+FFFD and decoding goes on after it.
[[nodiscard]] std::u16string FromEngineUnits(std::string_view engineText);
/// The engine's text as GBK; a character GBK lacks becomes "?".
[[nodiscard]] std::string ToGbk(std::string_view engineText);

}  // namespace qelvo::platform::script
