#include <gtest/gtest.h>

#include "platform/scheduler/TaskXml.h"

namespace qelvo::platform::scheduler {
namespace {

// The task as registered: every setting a daily run of a laptop needs, each as one element.
TEST(TaskXml, DailyWithDelayCatchUpBatteryAndTheWindowProgram) {
    const std::wstring xml = TaskXml(9, 5, "C:\\Users\\a b\\Qelvo & Co\\qelvo.com",
                                     {"--check", "--stored-cookie", "--scheduled"});
    for (const wchar_t* part : {
             L"<StartBoundary>2020-01-01T09:05:00</StartBoundary>",
             L"<RandomDelay>PT30M</RandomDelay>",
             L"<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>",
             L"<LogonType>InteractiveToken</LogonType>",
             L"<RunLevel>LeastPrivilege</RunLevel>",
             L"<StartWhenAvailable>true</StartWhenAvailable>",
             L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
             L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
             L"<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
             L"<ExecutionTimeLimit>PT2H</ExecutionTimeLimit>",
             // The window program, never the console twin; the path's & escaped.
             L"<Command>C:\\Users\\a b\\Qelvo &amp; Co\\qelvo.exe</Command>",
             L"<Arguments>--check --stored-cookie --scheduled</Arguments>",
         })
        EXPECT_NE(xml.find(part), std::wstring::npos) << std::string(part, part + wcslen(part));
    EXPECT_EQ(xml.find(L"<Password>"), std::wstring::npos);
}

}  // namespace
}  // namespace qelvo::platform::scheduler
