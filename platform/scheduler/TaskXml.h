#pragma once
// The Task Scheduler task of the daily run, as XML (Windows only).

#include <string>
#include <vector>

namespace qelvo::platform::scheduler {

/// The task: daily at `hour`:`minute` local time with a random delay of up to 30 minutes, made
/// up when missed, allowed on battery and not stopped by it, one instance at a time, at most 2
/// hours, run as the logged-on user without elevation; the action runs the window program
/// beside `program` (qelvo.exe for qelvo.com) with `arguments`.
[[nodiscard]] std::wstring TaskXml(int hour, int minute, const std::string& program,
                                   const std::vector<std::string>& arguments);

}  // namespace qelvo::platform::scheduler
