#pragma once
// What a read of standard input (or of the terminal) gave, made whole: no bytes and a problem
// in words when its status is not kOk.

#include "platform/files/PrivateFiles.h"

namespace qelvo::platform::console {

inline void SettleStandardInput(files::Content& result) {
    if (result.status == files::ReadStatus::kOk)
        return;
    result.bytes.clear();
    result.done = {
        .ok = false,
        .missing = false,
        .problem = "standard input: " +
                   (result.detail.empty() ? std::string("cannot be read") : result.detail)};
}

}  // namespace qelvo::platform::console
