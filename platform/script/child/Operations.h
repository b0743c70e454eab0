#pragma once
// What qelvo-script does for each request (Protocol.h): each fills the request's answer.

#include <duktape.h>

#include <string_view>
#include <vector>

#include "platform/script/Lookup.h"
#include "platform/script/Protocol.h"

namespace qelvo::platform::script::child {

/// Key in the heap stash under which the native JSON decoder is kept, out of scripts' reach.
inline constexpr const char* kDecoderKey = "decode";

/// Runs `code` in the global scope; its value, in the form asked for, or its error.
void Run(duk_context* ctx, std::string_view code, protocol::Want want, protocol::Answer& answer);
/// Decodes `json` with the stashed decoder into the global `name`: a boolean answer (whether
/// it then holds a value), kNotDecoded for a text the decoder may not or will not take.
void AssignJson(duk_context* ctx, std::string_view name, std::string_view json,
                protocol::Answer& answer);
/// Loads a bytecode dump and runs it as program code.
void Load(duk_context* ctx, std::string_view bytecode, protocol::Answer& answer);
/// Runs each lookup and sends its answer at once. False when the parent has gone.
bool AnswerLookups(duk_context* ctx, const std::vector<Lookup>& lookups, protocol::Want want);

}  // namespace qelvo::platform::script::child
