#include "app/notify/Notify.h"
#include "tests/app/PrivateProfile.h"

namespace qelvo::app::testing {

struct PrivateProfile::Saved {};

// The prefix is the test's own: only the list is emptied before and after.
PrivateProfile::PrivateProfile() : saved_(std::make_unique<Saved>()) {
    (void)StoreChannelList({});
}

PrivateProfile::~PrivateProfile() {
    (void)StoreChannelList({});
}

}  // namespace qelvo::app::testing
