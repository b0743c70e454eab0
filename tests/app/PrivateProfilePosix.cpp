#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/PrivateProfile.h"

namespace qelvo::app::testing {

namespace fs = std::filesystem;

namespace {
constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
}

struct PrivateProfile::Saved {
    fs::path dir;
    std::string values[3];
    bool set[3] = {};
};

PrivateProfile::PrivateProfile() : saved_(std::make_unique<Saved>()) {
    std::string pattern = (fs::temp_directory_path() / "qelvo-profile-XXXXXX").string();
    if (::mkdtemp(pattern.data()))
        saved_->dir = pattern;
    for (int i = 0; i < 3; ++i)
        if (const char* value = std::getenv(kNames[i])) {
            saved_->values[i] = value;
            saved_->set[i] = true;
        }
    ::setenv("HOME", saved_->dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (saved_->dir / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (saved_->dir / "state").c_str(), 1);
}

PrivateProfile::~PrivateProfile() {
    for (int i = 0; i < 3; ++i)
        saved_->set[i] ? ::setenv(kNames[i], saved_->values[i].c_str(), 1) : ::unsetenv(kNames[i]);
    std::error_code ignored;
    fs::remove_all(saved_->dir, ignored);
}

}  // namespace qelvo::app::testing
