#pragma once
// What every part of --status shares: its label column and how it shows a time.

#include <chrono>
#include <string>

namespace qelvo::app {

/// A label of --status's first column ("Daily run:  "), as wide in every language, so that the
/// lines of every part of --status line up.
[[nodiscard]] std::string StatusLabel(const std::string& label);
/// `t` as --status shows a time: "2026-12-14 09:03", local; "?" when it cannot be told.
[[nodiscard]] std::string LocalTime(std::chrono::system_clock::time_point t);

}  // namespace qelvo::app
