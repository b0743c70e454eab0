#include <gtest/gtest.h>

#include "platform/scheduler/TaskXml.h"

namespace qelvo::platform::scheduler {
namespace {

constexpr const wchar_t* kSid = L"S-1-5-21-1004336348-1177238915-682003330-1001";

std::string Narrow(std::wstring_view wide) {
    std::string out;
    for (const wchar_t c : wide)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The task as registered: every setting a daily run of a laptop needs, each as one element.
TEST(TaskXml, DailyWithDelayCatchUpBatteryAndTheWindowProgram) {
    const std::wstring xml = TaskXml(9, 5, "C:\\Users\\a b\\Qelvo & Co\\qelvo.com",
                                     {"--check", "--stored-cookie", "--scheduled"}, kSid);
    for (const wchar_t* part : {
             L"<StartBoundary>2020-01-01T09:05:00</StartBoundary>",
             L"<RandomDelay>PT30M</RandomDelay>",
             L"<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>",
             L"<UserId>S-1-5-21-1004336348-1177238915-682003330-1001</UserId>",
             L"<LogonType>InteractiveToken</LogonType>",
             L"<RunLevel>LeastPrivilege</RunLevel>",
             L"<StartWhenAvailable>true</StartWhenAvailable>",
             L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
             L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>",
             L"<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>",
             L"<ExecutionTimeLimit>PT2H</ExecutionTimeLimit>",
             // The window program, never the console twin, in quotes (the space in the user's
             // name); the path's & escaped.
             L"<Command>&quot;C:\\Users\\a b\\Qelvo &amp; Co\\qelvo.exe&quot;</Command>",
             L"<Arguments>--check --stored-cookie --scheduled</Arguments>",
         })
        EXPECT_NE(xml.find(part), std::wstring::npos) << Narrow(part);
    EXPECT_EQ(xml.find(L"<Password>"), std::wstring::npos);
}

// Each user's own task: the name carries the user, so a second user of the PC has a task of
// their own instead of being refused the first user's.
TEST(TaskXml, ANameForEachUser) {
    EXPECT_EQ(TaskName(kSid), L"Qelvo daily check S-1-5-21-1004336348-1177238915-682003330-1001");
    EXPECT_NE(TaskName(L"S-1-5-21-1-2-3-1001"), TaskName(L"S-1-5-21-1-2-3-1002"));
}

// Arguments come back as the Windows command line splits them: spaces, quotes and the
// backslashes before them.
TEST(TaskXml, ArgumentsQuotedForTheCommandLine) {
    const std::wstring xml = TaskXml(
        7, 0, "C:\\q\\qelvo.exe",
        {"--service", "http://127.0.0.1:1/a b", "say \"hi\"", "C:\\dir with space\\", ""}, kSid);
    EXPECT_NE(xml.find(L"<Arguments>--service &quot;http://127.0.0.1:1/a b&quot; "
                       L"&quot;say \\&quot;hi\\&quot;&quot; &quot;C:\\dir with space\\\\&quot; "
                       L"&quot;&quot;</Arguments>"),
              std::wstring::npos)
        << Narrow(xml);
}

// What is read back from a task: the scheduler's own text, Wine's rewrite without trigger or
// action, and texts that are damaged or hold something else.
TEST(TaskXml, ReadBackTheTimeAndTheProgram) {
    struct Case {
        const char* name;
        std::wstring xml;
        int hour, minute;
        std::string program;
    } cases[] = {
        {"as registered", TaskXml(23, 59, "C:\\Users\\a b\\Q & Co\\qelvo.com", {"--check"}, kSid),
         23, 59, "C:\\Users\\a b\\Q & Co\\qelvo.exe"},
        {"a path outside ASCII",
         TaskXml(6, 30, reinterpret_cast<const char*>(u8"C:\\Users\\사용자\\qelvo.exe"), {}, kSid),
         6, 30, reinterpret_cast<const char*>(u8"C:\\Users\\사용자\\qelvo.exe")},
        {"unquoted, spaced and with seconds and a zone",
         L"<Task><Triggers><CalendarTrigger><StartBoundary> 2024-03-01T08:15:30+01:00 "
         L"</StartBoundary></CalendarTrigger></Triggers><Actions><Exec><Command>\n"
         L"  C:\\q\\qelvo.exe\n</Command></Exec></Actions></Task>",
         8, 15, "C:\\q\\qelvo.exe"},
        {"Wine's rewrite",
         L"<!-- Task definition created by Wine -->\n<Task><Triggers/><Principals><Principal>"
         L"</Principal></Principals><Actions>\n<Exec/>\n</Actions></Task>",
         -1, -1, ""},
        {"empty", L"", -1, -1, ""},
        {"not closed", L"<StartBoundary>2020-01-01T09:05:00<Command>C:\\q.exe", -1, -1, ""},
        {"hour out of range", L"<StartBoundary>2020-01-01T24:00:00</StartBoundary>", -1, -1, ""},
        {"minute out of range", L"<StartBoundary>2020-01-01T09:60:00</StartBoundary>", -1, -1, ""},
        {"no time", L"<StartBoundary>2020-01-01</StartBoundary>", -1, -1, ""},
        {"a quote inside the command", L"<Command>\"C:\\a\" b\"</Command>", -1, -1, ""},
        {"a lone quote", L"<Command>\"</Command>", -1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TaskFields got = ReadTaskXml(c.xml);
        EXPECT_EQ(got.hour, c.hour);
        EXPECT_EQ(got.minute, c.minute);
        EXPECT_EQ(got.program, c.program);
    }
}

}  // namespace
}  // namespace qelvo::platform::scheduler
