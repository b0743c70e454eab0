#pragma once
// Telling the person, once, what only they can mend after a scheduled run.

#include <string>

#include "app/daily/DailyRuns.h"
#include "app/daily/History.h"

namespace qelvo::app {

/// After the scheduled run `record` (not yet in `history`): judges what needs the person from
/// the history with `record` added and the stored cookie's end as of `record.end`, and unless
/// they were already told of it (AlreadyTold), sends it through every notice channel
/// (NoticeChannels.h). Returns what goes into `record.told`: the attention's name, with
/// kNotShownSuffix when no channel took it (it is then tried again after the next run); ""
/// when nothing was sent.
[[nodiscard]] std::string TellIfNeeded(const History& history, const RunRecord& record);

}  // namespace qelvo::app
