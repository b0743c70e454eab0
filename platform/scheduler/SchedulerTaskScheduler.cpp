// The daily run as a Task Scheduler task of the current user, registered as task XML through
// the COM API: no administrator, no password (it runs while the user is logged on).
#include <windows.h>
// After windows.h:
#include <comdef.h>
#include <oleauto.h>
#include <taskschd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/codepage/WideWin32.h"
#include "platform/files/PrivateFiles.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/TaskXml.h"

namespace qelvo::platform::scheduler {

namespace {

namespace files = platform::files;
using codepage::Utf8;
using codepage::Wide;

constexpr const wchar_t* kTaskName = L"Qelvo daily check";

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

template <typename T>
struct Ptr {
    T* p = nullptr;
    ~Ptr() {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

struct Bstr {
    BSTR b = nullptr;
    explicit Bstr(const std::wstring& text = {}) : b(::SysAllocString(text.c_str())) {}
    ~Bstr() { ::SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

// COM for this thread, as long as the object lives.
struct ComScope {
    HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr))
            ::CoUninitialize();
    }
};

// The Task Scheduler's root folder, connected; the problem when it cannot be had.
HRESULT RootFolder(Ptr<ITaskService>& service, Ptr<ITaskFolder>& folder, std::string& problem) {
    HRESULT hr = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskService, reinterpret_cast<void**>(&service));
    if (SUCCEEDED(hr)) {
        VARIANT empty;
        ::VariantInit(&empty);
        hr = service->Connect(empty, empty, empty, empty);
    }
    if (SUCCEEDED(hr)) {
        Bstr root(L"\\");
        hr = service->GetFolder(root.b, &folder);
    }
    if (FAILED(hr))
        problem = "Task Scheduler cannot be reached (" + Hex(hr) + ")";
    return hr;
}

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

// The time as registered, kept beside the cookie for a scheduler that keeps the task but not
// its trigger's text (Wine's rewrites the definition and drops the calendar trigger).
std::string TimeNotePath() {
    const std::string folder = files::ConfigFolder();
    return folder.empty() ? folder : folder + "\\daily-time";
}

}  // namespace

std::wstring TaskXml(int hour, int minute, const std::string& program,
                     const std::vector<std::string>& arguments) {
    wchar_t start[32];
    std::swprintf(start, 32, L"2020-01-01T%02d:%02d:00", hour, minute);
    std::wstring args;
    for (const std::string& a : arguments)
        args += (args.empty() ? L"" : L" ") + Quoted(Wide(a));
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
           L"  <Principals><Principal id=\"Author\"><LogonType>InteractiveToken</LogonType>"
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
           XmlEscaped(Wide(WindowProgram(program))) + L"</Command><Arguments>" + XmlEscaped(args) +
           L"</Arguments></Exec></Actions>\n"
           L"</Task>\n";
}

Change CheckScheduler() {
    const ComScope com;
    Ptr<ITaskService> service;
    Ptr<ITaskFolder> folder;
    std::string problem;
    if (FAILED(RootFolder(service, folder, problem)))
        return {.ok = false, .noScheduler = true, .problem = problem};
    return {};
}

Change RegisterDaily(int hour, int minute, const std::string& program,
                     const std::vector<std::string>& arguments) {
    const ComScope com;
    Ptr<ITaskService> service;
    Ptr<ITaskFolder> folder;
    std::string problem;
    if (FAILED(RootFolder(service, folder, problem)))
        return {.ok = false, .noScheduler = true, .problem = problem};
    Bstr name(kTaskName);
    Bstr xml(TaskXml(hour, minute, program, arguments));
    VARIANT empty;
    ::VariantInit(&empty);
    VARIANT sddl;
    ::VariantInit(&sddl);
    Ptr<IRegisteredTask> task;
    // One call, which replaces the task whole or leaves it as it was.
    const HRESULT hr = folder->RegisterTask(name.b, xml.b, TASK_CREATE_OR_UPDATE, empty, empty,
                                            TASK_LOGON_INTERACTIVE_TOKEN, sddl, &task);
    if (FAILED(hr))
        return {.ok = false,
                .noScheduler = false,
                .problem = "Task Scheduler refused the task (" + Hex(hr) + ")"};
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    if (!TimeNotePath().empty() && files::MakePrivateFolder(files::ConfigFolder()).ok)
        (void)files::ReplaceContent(TimeNotePath(), time);
    return {};
}

Change RemoveDaily() {
    const ComScope com;
    Ptr<ITaskService> service;
    Ptr<ITaskFolder> folder;
    std::string problem;
    if (FAILED(RootFolder(service, folder, problem)))
        return {.ok = false, .noScheduler = true, .problem = problem};
    Bstr name(kTaskName);
    const HRESULT hr = folder->DeleteTask(name.b, 0);
    if (!TimeNotePath().empty())
        (void)files::RemoveFile(TimeNotePath());
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))
        return {.ok = false,
                .noScheduler = false,
                .problem = "Task Scheduler did not remove the task (" + Hex(hr) + ")"};
    return {};
}

Registration QueryDaily() {
    Registration r;
    r.place = "Task Scheduler, task \"" + Utf8(kTaskName) + "\"";
    const ComScope com;
    Ptr<ITaskService> service;
    Ptr<ITaskFolder> folder;
    if (FAILED(RootFolder(service, folder, r.problem)))
        return r;
    Bstr name(kTaskName);
    Ptr<IRegisteredTask> task;
    if (FAILED(folder->GetTask(name.b, &task)))
        return r;  // none registered
    Bstr xml;
    ::SysFreeString(xml.b);
    xml.b = nullptr;
    if (FAILED(task->get_Xml(&xml.b))) {
        r.problem = "the task cannot be read";
        return r;
    }
    const std::wstring text = xml.b ? xml.b : L"";
    const std::size_t at = text.find(L"<StartBoundary>");
    int hour = -1, minute = -1;
    if (at == std::wstring::npos ||
        std::swscanf(text.c_str() + at, L"<StartBoundary>%*4d-%*2d-%*2dT%2d:%2d", &hour, &minute) !=
            2) {
        const files::Content note = files::ReadOwnFile(TimeNotePath(), 16);
        if (!note.done.ok || std::sscanf(note.bytes.c_str(), "%2d:%2d", &hour, &minute) != 2)
            hour = -1;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        r.problem = "the task holds no time --daily wrote";
        return r;
    }
    r.registered = true;
    r.hour = hour;
    r.minute = minute;
    DATE next = 0;
    SYSTEMTIME t{};
    if (SUCCEEDED(task->get_NextRunTime(&next)) && next > 0 &&
        ::VariantTimeToSystemTime(next, &t)) {
        char text8[32];
        std::snprintf(text8, sizeof text8, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute);
        r.nextRun = text8;
    }
    return r;
}

}  // namespace qelvo::platform::scheduler
