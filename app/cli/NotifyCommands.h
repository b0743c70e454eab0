#pragma once
// `qelvo --notify add|list|remove|test`, and the channels' lines of `qelvo --status`.

#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/run/ExitStatus.h"

namespace qelvo::app {

/// Runs the --notify action of `commandLine`; a bad URL, number or list: kExitChannel, a
/// failed test: kExitPushFailed, a list that cannot be kept: kExitDailySetUp.
[[nodiscard]] ExitStatus RunNotify(const CommandLine& commandLine);

/// The channels (masked) and what was last sent through each, for --status; none when there
/// are no channels.
[[nodiscard]] std::vector<std::string> ChannelStatusLines();

}  // namespace qelvo::app
