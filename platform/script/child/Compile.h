#pragma once
// How code becomes a function in qelvo-script, shared with the build's compiler
// (ScriptCompile.cpp), so that a helper compiled at build time is the function the child
// would have compiled from its source.

#include <duktape.h>

#include <string_view>

namespace qelvo::platform::script::child {

/// Compiles `code` as program code (its declarations become lasting globals, and a call gives
/// the value of its last expression statement). [ ] -> [ function ] on success, else
/// [ error ]; true on success.
inline bool CompileProgram(duk_context* ctx, std::string_view code) {
    duk_push_lstring(ctx, code.data(), code.size());
    duk_push_string(ctx, "code");
    return duk_pcompile(ctx, 0) == DUK_EXEC_SUCCESS;
}

}  // namespace qelvo::platform::script::child
