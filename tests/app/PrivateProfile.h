#pragma once
// The channel list and the state folder of the test's own: on Linux a private HOME/XDG_* for
// the test's lifetime; under Wine the prefix is the test's own already.

#include <memory>

namespace qelvo::app::testing {

class PrivateProfile {
  public:
    PrivateProfile();
    ~PrivateProfile();
    PrivateProfile(const PrivateProfile&) = delete;
    PrivateProfile& operator=(const PrivateProfile&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace qelvo::app::testing
