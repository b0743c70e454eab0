// The daily run as a Task Scheduler task of the current user, registered as task XML through
// the COM API: no administrator, no password (it runs while the user is logged on).
#include <windows.h>
// After windows.h:
#include <comdef.h>
#include <oleauto.h>
#include <sddl.h>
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

// The one machine-wide name of earlier versions. Task Scheduler lets only the user who made a
// task (and an elevated administrator) remove it, so removing it removes this user's alone.
constexpr const wchar_t* kEarlierTaskName = L"Qelvo daily check";
// What RegisterDaily registered, as Task Scheduler keeps a task's file (UTF-16 with its byte
// order mark), for a scheduler that keeps the task but not its definition: Wine's drops the
// trigger and the action.
constexpr const char* kTaskRecordName = "daily-task.xml";
// The time alone, as an earlier build kept it; removed with the task.
constexpr const char* kOldTimeNoteName = "daily-time";
constexpr std::size_t kMaxTaskXmlBytes = 64 * 1024;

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

// The Task Scheduler's root folder, connected, with COM for as long as it is held; `problem`
// says why when it cannot be had.
class RootFolder {
  public:
    RootFolder() {
        HRESULT hr = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ITaskService, reinterpret_cast<void**>(&service_));
        if (SUCCEEDED(hr)) {
            VARIANT empty;
            ::VariantInit(&empty);
            hr = service_->Connect(empty, empty, empty, empty);
        }
        if (SUCCEEDED(hr)) {
            Bstr root(L"\\");
            hr = service_->GetFolder(root.b, &folder_);
        }
        if (FAILED(hr))
            problem = "Task Scheduler cannot be reached (" + Hex(hr) + ")";
    }
    [[nodiscard]] bool Reached() const { return problem.empty(); }
    ITaskFolder* operator->() const { return folder_.p; }
    /// A change the scheduler could not be reached for.
    [[nodiscard]] Change Unreached() const {
        return {.ok = false, .noScheduler = true, .problem = problem};
    }

    std::string problem;

  private:
    ComScope com_;  // first in, last out
    Ptr<ITaskService> service_;
    Ptr<ITaskFolder> folder_;
};

bool AccessDenied(HRESULT hr) {
    return hr == E_ACCESSDENIED;
}

bool NotFound(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// The security identifier of the user this process runs as, "S-1-5-21-…"; empty when the
// system does not tell it.
std::wstring UserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    LPWSTR text = nullptr;
    const bool told =
        size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
    ::CloseHandle(token);
    if (!told)
        return {};
    std::wstring sid = text;
    ::LocalFree(text);
    return sid;
}

std::string RecordPath(const char* name) {
    const std::string folder = files::ConfigFolder();
    return folder.empty() ? folder : folder + "\\" + name;
}

// The task's text as the bytes of a task file: UTF-16 LE after its byte order mark.
std::string TaskFileBytes(const std::wstring& xml) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t c : xml) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return bytes;
}

std::wstring TaskFileText(const std::string& bytes) {
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
        return {};
    std::wstring xml;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        xml += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return xml;
}

// Removes the task of an earlier version, which would run beside the user's own; true when
// there was one.
bool RemoveEarlierTask(const RootFolder& folder) {
    Bstr name(kEarlierTaskName);
    return SUCCEEDED(folder->DeleteTask(name.b, 0));
}

Change NoUser() {
    return {.ok = false,
            .noScheduler = false,
            .problem = "the system does not tell which user this is, whose task it is"};
}

}  // namespace

Change CheckScheduler() {
    const RootFolder folder;
    return folder.Reached() ? Change{} : folder.Unreached();
}

Change RegisterDaily(int hour, int minute, const std::string& program,
                     const std::vector<std::string>& arguments) {
    const std::wstring sid = UserSid();
    if (sid.empty())
        return NoUser();
    const RootFolder folder;
    if (!folder.Reached())
        return folder.Unreached();
    const std::wstring text = TaskXml(hour, minute, program, arguments, sid);
    Bstr name(TaskName(sid));
    Bstr xml(text);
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
                .problem = AccessDenied(hr) ? "Task Scheduler denied this user the task \"" +
                                                  Utf8(TaskName(sid).c_str()) + "\" (access denied)"
                                            : "Task Scheduler refused the task (" + Hex(hr) + ")"};
    if (!RecordPath(kTaskRecordName).empty() && files::MakePrivateFolder(files::ConfigFolder()).ok)
        (void)files::ReplaceContent(RecordPath(kTaskRecordName), TaskFileBytes(text));
    (void)RemoveEarlierTask(folder);
    return {};
}

Change RemoveDaily() {
    const std::wstring sid = UserSid();
    if (sid.empty())
        return NoUser();
    const RootFolder folder;
    if (!folder.Reached())
        return folder.Unreached();
    Bstr name(TaskName(sid));
    const HRESULT hr = folder->DeleteTask(name.b, 0);
    const bool earlier = RemoveEarlierTask(folder);
    for (const char* record : {kTaskRecordName, kOldTimeNoteName})
        if (!RecordPath(record).empty())
            (void)files::RemoveFile(RecordPath(record));
    if (FAILED(hr) && !NotFound(hr))
        return {.ok = false,
                .noScheduler = false,
                .problem = AccessDenied(hr)
                               ? "Task Scheduler denied this user the removal of the task \"" +
                                     Utf8(TaskName(sid).c_str()) + "\" (access denied)"
                               : "Task Scheduler did not remove the task (" + Hex(hr) + ")"};
    Change removed;
    removed.wasRegistered = SUCCEEDED(hr) || earlier;
    return removed;
}

Registration QueryDaily() {
    Registration r;
    const std::wstring sid = UserSid();
    const std::wstring taskName = TaskName(sid);
    r.place = "Task Scheduler, task \"" + Utf8(taskName.c_str()) + "\"";
    if (sid.empty()) {
        r.problem = NoUser().problem;
        return r;
    }
    const RootFolder folder;
    if (!folder.Reached()) {
        r.problem = folder.problem;
        return r;
    }
    Bstr name(taskName);
    Ptr<IRegisteredTask> task;
    if (const HRESULT hr = folder->GetTask(name.b, &task); FAILED(hr)) {
        if (AccessDenied(hr))
            r.problem = "Task Scheduler denies this user the task \"" + Utf8(taskName.c_str()) +
                        "\" (access denied)";
        else if (!NotFound(hr))
            r.problem = "the task cannot be read (" + Hex(hr) + ")";
        return r;  // not found: none registered
    }
    Bstr xml;
    ::SysFreeString(xml.b);
    xml.b = nullptr;
    if (FAILED(task->get_Xml(&xml.b))) {
        r.problem = "the task cannot be read";
        return r;
    }
    TaskFields fields = ReadTaskXml(xml.b ? xml.b : L"");
    if (fields.hour < 0 || fields.program.empty()) {
        const files::Content kept =
            files::ReadOwnFile(RecordPath(kTaskRecordName), kMaxTaskXmlBytes);
        const TaskFields recorded =
            kept.done.ok ? ReadTaskXml(TaskFileText(kept.bytes)) : TaskFields{};
        if (fields.hour < 0) {
            fields.hour = recorded.hour;
            fields.minute = recorded.minute;
        }
        if (fields.program.empty())
            fields.program = recorded.program;
    }
    if (fields.hour < 0) {
        r.problem = "the task holds no time --daily wrote";
        return r;
    }
    r.registered = true;
    r.hour = fields.hour;
    r.minute = fields.minute;
    r.program = fields.program;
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
