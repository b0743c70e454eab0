#pragma once
// What the daily schedule starts: the same program with these arguments. The packaged
// systemd unit runs the same words (a test holds them equal).

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::app {

/// The arguments of every scheduled run: a check with the stored cookie, retried and told.
inline constexpr std::array<std::string_view, 3> kScheduledArguments = {
    "--check", "--stored-cookie", "--scheduled"};

/// The scheduled run's arguments for a run set up now: kScheduledArguments, then
/// `--service URL` when the program was pointed at another service than the default, so
/// that the daily runs ask the service the set-up was made for.
[[nodiscard]] std::vector<std::string> ScheduledArguments();

}  // namespace qelvo::app
