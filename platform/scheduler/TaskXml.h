#pragma once
// The Task Scheduler task of the daily run, as XML (Windows only).

#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform::scheduler {

/// The task's name for the user whose security identifier is `userSid` ("S-1-5-21-…"):
/// "Qelvo daily check S-1-5-21-…", one task per user of the PC (a name in the root folder is
/// machine-wide, and another user's task of the same name is theirs alone).
[[nodiscard]] std::wstring TaskName(const std::wstring& userSid);

/// The task: daily at `hour`:`minute` local time with a random delay of up to 30 minutes, made
/// up when missed, allowed on battery and not stopped by it, one instance at a time, at most 2
/// hours, run as the user `userSid` while logged on, without elevation; the action runs the
/// window program beside `program` (qelvo.exe for qelvo.com), its path in quotes, with
/// `arguments` quoted as the Windows command line takes them back.
[[nodiscard]] std::wstring TaskXml(int hour, int minute, const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::wstring& userSid);

/// What a task's XML says of the daily run; each field as absent when the XML does not hold it
/// whole (Wine's scheduler keeps neither the trigger nor the action).
struct TaskFields {
    int hour = -1, minute = -1;  ///< the first StartBoundary's time, when a valid one
    std::string program;         ///< the action's Command, unquoted, in UTF-8
};
[[nodiscard]] TaskFields ReadTaskXml(std::wstring_view xml);

}  // namespace qelvo::platform::scheduler
