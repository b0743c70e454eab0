// Starts a registered task's program as Task Scheduler starts it, for tests under Wine, whose
// scheduler never runs a task by itself: no console (not even one to attach to), no standard
// handles, detached, in C:\Windows\System32 (unless the task names a folder), inside a job
// object, with the command and arguments of the task's XML.
//
//   task-launch [--timeout SECONDS] TASK_FILE [RECORD_FILE]
//
// TASK_FILE is the scheduler's file of the task (System32\Tasks\NAME); a scheduler that does
// not keep the task's action there (Wine's keeps `<Exec/>` alone) is read through RECORD_FILE,
// the task's XML as the program registered it. Prints on standard output, one "key value" a
// line: the program started, its exit status and what it took (wall and CPU milliseconds, peak
// working set in KiB; under Wine, which forgets an ended process's times and memory, the last
// two read 0: tools/windows/measure-scheduled.sh samples /proc instead). Exit status: 0 when
// the program ran to its end (whatever its status), 2 when it could not be started, 3 when it
// outlived the timeout (then ended with its job).
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A task file's text: UTF-16 LE after its byte order mark (Windows), or UTF-8 (Wine).
std::wstring ReadTaskFile(const wchar_t* path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.erase(0, 3);
        const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0);
        std::wstring text(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                            n);
        return text;
    }
    std::wstring text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// The text of the first <name> element, XML's five entities replaced; empty when none.
std::wstring Element(const std::wstring& xml, const std::wstring& name) {
    const std::wstring open = L"<" + name + L">", close = L"</" + name + L">";
    const std::size_t from = xml.find(open);
    if (from == std::wstring::npos)
        return {};
    const std::size_t to = xml.find(close, from);
    if (to == std::wstring::npos)
        return {};
    std::wstring text = xml.substr(from + open.size(), to - from - open.size());
    const std::pair<const wchar_t*, const wchar_t*> entities[] = {
        {L"&lt;", L"<"}, {L"&gt;", L">"}, {L"&quot;", L"\""}, {L"&apos;", L"'"}, {L"&amp;", L"&"}};
    for (const auto& [entity, c] : entities)
        for (std::size_t at; (at = text.find(entity)) != std::wstring::npos;)
            text.replace(at, wcslen(entity), c);
    return text;
}

std::wstring Expanded(const std::wstring& text) {
    wchar_t out[32768];
    const DWORD n = ExpandEnvironmentStringsW(text.c_str(), out, 32768);
    return n > 0 && n <= 32768 ? std::wstring(out) : text;
}

std::string Utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

long long Ms(FILETIME t) {
    return ((static_cast<long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    DWORD timeoutMs = INFINITE;
    int at = 1;
    if (argc > 2 && std::wstring(argv[1]) == L"--timeout") {
        timeoutMs = static_cast<DWORD>(_wtoi(argv[2])) * 1000;
        at = 3;
    }
    if (argc - at < 1 || argc - at > 2) {
        std::fprintf(stderr, "usage: task-launch [--timeout SECONDS] TASK_FILE [RECORD_FILE]\n");
        return 2;
    }
    std::wstring xml = ReadTaskFile(argv[at]);
    if (xml.empty()) {
        std::fprintf(stderr, "task-launch: no task file at %s\n", Utf8(argv[at]).c_str());
        return 2;
    }
    const char* source = "the scheduler's task file";
    if (Element(xml, L"Command").empty() && argc - at == 2) {
        xml = ReadTaskFile(argv[at + 1]);
        source = "the program's record of the task it registered";
    }
    std::wstring command = Expanded(Element(xml, L"Command"));
    const std::wstring arguments = Expanded(Element(xml, L"Arguments"));
    std::wstring folder = Expanded(Element(xml, L"WorkingDirectory"));
    if (command.empty()) {
        std::fprintf(stderr, "task-launch: the task has no command\n");
        return 2;
    }
    // Task Scheduler takes the Command with or without quotes; the program itself is unquoted.
    std::wstring program = command;
    if (program.size() >= 2 && program.front() == L'"' && program.back() == L'"')
        program = program.substr(1, program.size() - 2);
    if (folder.empty()) {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        folder = system;
    }
    std::wstring line = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    std::printf("source %s\nuser %s\nprogram %s\narguments %s\nfolder %s\n", source,
                Utf8(Element(xml, L"UserId")).c_str(), Utf8(program).c_str(),
                Utf8(arguments).c_str(), Utf8(folder).c_str());
    std::fflush(stdout);

    // The task's host has no console: without this the program would take the launcher's.
    FreeConsole();
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // and every one of them null
    PROCESS_INFORMATION process{};
    ULONGLONG started = GetTickCount64();
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP |
                            CREATE_UNICODE_ENVIRONMENT,
                        nullptr, folder.c_str(), &startup, &process)) {
        std::printf("start-failed %lu\n", GetLastError());
        return 2;
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        std::printf("job-failed %lu\n", GetLastError());
        TerminateProcess(process.hProcess, 1);
        return 2;
    }
    started = GetTickCount64();
    ResumeThread(process.hThread);
    const DWORD waited = WaitForSingleObject(process.hProcess, timeoutMs);
    const ULONGLONG wall = GetTickCount64() - started;
    if (waited != WAIT_OBJECT_0) {
        TerminateJobObject(job, 124);
        std::printf("timed-out %llu\n", wall);
        return 3;
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    FILETIME created, exited, kernel, user;
    GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory);
    std::printf("status %lu\nwall-ms %llu\ncpu-ms %lld\npeak-kib %llu\n", status, wall,
                Ms(kernel) + Ms(user),
                static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
    return 0;
}
