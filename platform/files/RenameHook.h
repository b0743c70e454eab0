#pragma once
// Inside this layer: the test hook ReplaceContent calls between its write and its rename.

namespace qelvo::platform::files::detail {

/// Runs the hook set by testing::SetBeforeRenameHook, if any.
void BeforeRename();

}  // namespace qelvo::platform::files::detail
