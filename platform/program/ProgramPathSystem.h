#pragma once
// What a platform's file adds to ProgramPath.cpp (internal to platform/program).

namespace qelvo::platform::program {

/// The characters that end a folder's name in a full path.
extern const char kFolderSeparators[];

}  // namespace qelvo::platform::program
