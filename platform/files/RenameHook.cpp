#include "platform/files/RenameHook.h"

#include <utility>

#include "platform/files/PrivateFiles.h"

namespace qelvo::platform::files {

namespace {

std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void detail::BeforeRename() {
    if (const auto& hook = Hook())
        hook();
}

void testing::SetBeforeRenameHook(std::function<void()> hook) {
    Hook() = std::move(hook);
}

}  // namespace qelvo::platform::files
