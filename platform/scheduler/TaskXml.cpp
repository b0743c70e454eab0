// The daily run's task as Task Scheduler's XML, written and read back.
#include "platform/scheduler/TaskXml.h"

#include <cctype>
#include <cstdio>
#include <cwchar>

#include "platform/codepage/WideWin32.h"

namespace qelvo::platform::scheduler {

namespace {

using codepage::Utf8;
using codepage::Wide;

constexpr const wchar_t* kTaskNamePrefix = L"Qelvo daily check ";

std::wstring XmlEscaped(const std::wstring& text) {
    std::wstring out;
    for (const wchar_t c : text) {
        switch (c) {
            case L'&':
                out += L"&amp;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'"':
                out += L"&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One argument as the Windows command line takes it back (CommandLineToArgvW's rules).
std::wstring Quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// The window program, never its console twin: a console window would open every day.
std::string WindowProgram(std::string program) {
    if (program.size() > 4) {
        std::string suffix = program.substr(program.size() - 4);
        for (char& c : suffix)
            c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
        if (suffix == ".com")
            program.replace(program.size() - 4, 4, ".exe");
    }
    return program;
}

// The text of the first `<name>` element, its entities replaced and its ends trimmed; empty
// when there is none or it is not closed.
std::wstring ElementText(std::wstring_view xml, std::wstring_view name) {
    const std::wstring open = L"<" + std::wstring(name) + L">";
    const std::wstring close = L"</" + std::wstring(name) + L">";
    const std::size_t at = xml.find(open);
    if (at == std::wstring_view::npos)
        return {};
    const std::size_t from = at + open.size();
    const std::size_t to = xml.find(close, from);
    if (to == std::wstring_view::npos)
        return {};
    std::wstring text;
    const std::wstring_view raw = xml.substr(from, to - from);
    constexpr struct {
        const wchar_t* entity;
        wchar_t c;
    } kEntities[] = {
        {L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
    for (std::size_t i = 0; i < raw.size();) {
        bool replaced = false;
        for (const auto& e : kEntities) {
            if (raw.substr(i).starts_with(e.entity)) {
                text += e.c;
                i += std::wcslen(e.entity);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            text += raw[i++];
    }
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

}  // namespace

std::wstring TaskName(const std::wstring& userSid) {
    return kTaskNamePrefix + userSid;
}

std::wstring TaskXml(int hour, int minute, const std::string& program,
                     const std::vector<std::string>& arguments, const std::wstring& userSid) {
    wchar_t start[32];
    std::swprintf(start, 32, L"2020-01-01T%02d:%02d:00", hour, minute);
    std::wstring args;
    for (const std::string& a : arguments)
        args += (args.empty() ? L"" : L" ") + Quoted(Wide(a));
    // Always in quotes: a path with a space (a user name with one) is one program, never a
    // program and arguments.
    const std::wstring command = L"\"" + Wide(WindowProgram(program)) + L"\"";
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
           L"<Task version=\"1.2\" "
           L"xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           L"  <RegistrationInfo><Description>Qelvo's daily check run (qelvo --daily)"
           L"</Description></RegistrationInfo>\n"
           L"  <Triggers>\n"
           L"    <CalendarTrigger>\n"
           L"      <StartBoundary>" +
           std::wstring(start) +
           L"</StartBoundary>\n"
           L"      <RandomDelay>PT30M</RandomDelay>\n"
           L"      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>\n"
           L"    </CalendarTrigger>\n"
           L"  </Triggers>\n"
           L"  <Principals><Principal id=\"Author\"><UserId>" +
           XmlEscaped(userSid) +
           L"</UserId><LogonType>InteractiveToken</LogonType>"
           L"<RunLevel>LeastPrivilege</RunLevel></Principal></Principals>\n"
           L"  <Settings>\n"
           L"    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           L"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           L"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           L"    <StartWhenAvailable>true</StartWhenAvailable>\n"
           L"    <ExecutionTimeLimit>PT2H</ExecutionTimeLimit>\n"
           L"    <Enabled>true</Enabled>\n"
           L"  </Settings>\n"
           L"  <Actions Context=\"Author\"><Exec><Command>" +
           XmlEscaped(command) + L"</Command><Arguments>" + XmlEscaped(args) +
           L"</Arguments></Exec></Actions>\n"
           L"</Task>\n";
}

TaskFields ReadTaskXml(std::wstring_view xml) {
    TaskFields fields;
    const std::wstring start = ElementText(xml, L"StartBoundary");
    int hour = -1, minute = -1;
    // "YYYY-MM-DDTHH:MM" and more (seconds, a zone); the date itself does not matter.
    if (std::swscanf(start.c_str(), L"%*4d-%*2d-%*2dT%2d:%2d", &hour, &minute) == 2 && hour >= 0 &&
        hour <= 23 && minute >= 0 && minute <= 59) {
        fields.hour = hour;
        fields.minute = minute;
    }
    std::wstring command = ElementText(xml, L"Command");
    if (command.size() >= 2 && command.front() == L'"' && command.back() == L'"')
        command = command.substr(1, command.size() - 2);
    if (command.find(L'"') == std::wstring::npos)
        fields.program = Utf8(command.c_str());
    return fields;
}

}  // namespace qelvo::platform::scheduler
