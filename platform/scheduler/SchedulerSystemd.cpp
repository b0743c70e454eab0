#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/files/BoundedRead.h"
#include "platform/files/PrivateFiles.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SystemdUnits.h"

extern char** environ;

namespace qelvo::platform::scheduler {

namespace {

namespace files = platform::files;

// Where the package puts the program and its units.
constexpr const char* kPackagedProgram = "/usr/bin/qelvo";
constexpr const char* kPackagedService = "/usr/lib/systemd/user/qelvo-check.service";
// Bounds what a systemctl call may print into this process.
constexpr std::size_t kMaxOutputBytes = 64 * 1024;

struct Ran {
    int status = -1;     // the exit status; -1 when it could not be started or was killed
    std::string output;  // standard output and error together, bounded
};

// Runs `systemctl --user ARGS...` from the search path and waits for it.
Ran Systemctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"systemctl", "--user"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Ran ran;
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return ran;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        ran.output = "systemctl cannot be started";
        return ran;
    }
    ran.output = files::ReadBounded(pipe[0], kMaxOutputBytes, files::PastLimit::kDrain).bytes;
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string FirstLine(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? std::string("no message") : line;
}

std::string UnitsFolder() {
    const std::string home = files::ConfigHome();
    return home.empty() ? home : home + "/systemd/user";
}

std::string DropInFolder() {
    return UnitsFolder() + "/" + std::string(kTimerName) + ".d";
}

std::string DropInPath() {
    return DropInFolder() + "/" + std::string(kDropInName);
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The package's service unit, bounded; empty when there is none. It belongs to root: read,
// not owned.
std::string PackagedServiceText() {
    std::ifstream packaged(kPackagedService, std::ios::binary);
    std::string text(kMaxOutputBytes, '\0');
    packaged.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(packaged.gcount()));
    return text;
}

// The package's units run this very program with these very arguments: only the time needs a
// drop-in. Other arguments (another service) need a unit of our own.
bool RunsPackagedProgram(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string packaged = Canonical(kPackagedProgram);
    if (::access(kPackagedService, F_OK) != 0 || packaged.empty() || packaged != Canonical(program))
        return false;
    const std::vector<std::string> command = ServiceCommand(PackagedServiceText());
    return !command.empty() &&
           std::equal(command.begin() + 1, command.end(), arguments.begin(), arguments.end());
}

bool IsOurs(const std::string& path) {
    const files::Content content = files::ReadOwnFile(path, kMaxOutputBytes);
    return content.done.ok && content.bytes.starts_with(kWrittenMark);
}

// A file as it was before a change, to put back when the change fails.
struct Saved {
    std::string path;
    bool existed = false;
    std::string bytes;
};

Saved Save(const std::string& path) {
    const files::Content content = files::ReadOwnFile(path, kMaxOutputBytes);
    return {path, content.done.ok, content.bytes};
}

void Restore(const Saved& saved) {
    if (saved.existed)
        (void)files::ReplaceContent(saved.path, saved.bytes);
    else
        (void)files::RemoveFile(saved.path);
}

std::string Local(std::time_t seconds) {
    const std::tm* local = std::localtime(&seconds);
    char text[32];
    if (!local || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local) == 0)
        return {};
    return text;
}

// NextElapseUSecRealtime as `show --timestamp=unix` gives it ("@SECONDS"); an older systemctl
// gives "Day YYYY-MM-DD HH:MM:SS ZONE"; "" or "n/a" when no run is planned.
std::string NextRunText(std::string value) {
    while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
        value.pop_back();
    if (value.starts_with('@')) {
        long long seconds = 0;
        const auto [end, error] =
            std::from_chars(value.data() + 1, value.data() + value.size(), seconds);
        if (error == std::errc() && end == value.data() + value.size() && seconds > 0)
            return Local(static_cast<std::time_t>(seconds));
        return {};
    }
    const std::size_t date = value.find(' ');
    if (date == std::string::npos || value.size() < date + 17 || value[date + 5] != '-')
        return {};
    return value.substr(date + 1, 16);
}

// What the service the timer starts runs: our unit in the person's units folder hides the
// package's. Empty when neither can be read.
std::string RegisteredProgram() {
    const std::string own = UnitsFolder() + "/" + std::string(kServiceName);
    if (::access(own.c_str(), F_OK) == 0)
        return ServiceProgram(files::ReadOwnFile(own, kMaxOutputBytes).bytes);
    return ServiceProgram(PackagedServiceText());
}

const char* kNoManagerFix =
    "no user service manager runs for this session, so there is nothing to register a daily "
    "run with (a container, or an SSH session: run `loginctl enable-linger` once and log in "
    "again, or set it up from a desktop session)";

}  // namespace

Change CheckScheduler() {
    if (const Ran probe = Systemctl({"show-environment"}); probe.status != 0)
        return {.ok = false,
                .noScheduler = true,
                .problem = std::string(kNoManagerFix) +
                           " [systemctl --user: " + FirstLine(probe.output) + "]"};
    return {};
}

Change RegisterDaily(int hour, int minute, const std::string& program,
                     const std::vector<std::string>& arguments) {
    // Asked before anything is written, so that nothing is left behind without a manager.
    if (Change scheduler = CheckScheduler(); !scheduler.ok)
        return scheduler;
    if (UnitsFolder().empty())
        return {.ok = false, .noScheduler = false, .problem = "the home folder is unknown (HOME)"};
    if (const files::Done folder = files::MakePrivateFolder(DropInFolder()); !folder.ok)
        return {.ok = false, .noScheduler = false, .problem = folder.problem};

    // No text: a unit of ours that would hide the package's (left from a build registered
    // before) is removed.
    const bool packaged = RunsPackagedProgram(program, arguments);
    const std::string service = UnitsFolder() + "/" + std::string(kServiceName);
    const std::string timer = UnitsFolder() + "/" + std::string(kTimerName);
    std::vector<std::pair<std::string, std::optional<std::string>>> writes = {
        {DropInPath(), TimeDropIn(hour, minute)}};
    if (!packaged) {
        writes.emplace_back(service, ServiceUnit(program, arguments));
        writes.emplace_back(timer, TimerUnit());
    } else {
        for (const std::string& path : {service, timer})
            if (IsOurs(path))
                writes.emplace_back(path, std::nullopt);
    }
    std::vector<Saved> saved;
    const bool wasEnabled = Systemctl({"is-enabled", std::string(kTimerName)}).status == 0;
    const auto undo = [&](std::string problem) {
        for (const Saved& s : saved)
            Restore(s);
        (void)::rmdir(DropInFolder().c_str());  // only when it holds nothing
        if (!wasEnabled)
            (void)Systemctl({"disable", "--now", std::string(kTimerName)});
        (void)Systemctl({"daemon-reload"});
        return Change{.ok = false, .noScheduler = false, .problem = std::move(problem)};
    };
    for (const auto& [path, text] : writes) {
        // A unit the person wrote is theirs: it is not replaced.
        if (path != DropInPath() && ::access(path.c_str(), F_OK) == 0 && !IsOurs(path))
            return undo(path + " is not one --daily wrote; move it away and try again");
        saved.push_back(Save(path));
        if (const files::Done done =
                text ? files::ReplaceContent(path, *text) : files::RemoveFile(path);
            !done.ok)
            return undo(done.problem);
    }
    for (const std::vector<std::string>& call : {std::vector<std::string>{"daemon-reload"},
                                                 {"enable", std::string(kTimerName)},
                                                 {"restart", std::string(kTimerName)}}) {
        if (const Ran ran = Systemctl(call); ran.status != 0)
            return undo("the user service manager refused `systemctl --user " + call.front() +
                        "`: " + FirstLine(ran.output));
    }
    return {};
}

Change RemoveDaily() {
    const bool manager = Systemctl({"show-environment"}).status == 0;
    Change change;
    // Registered: our drop-in holds a time, or the manager had the timer enabled.
    change.wasRegistered =
        (!UnitsFolder().empty() &&
         DropInTime(files::ReadOwnFile(DropInPath(), kMaxOutputBytes).bytes).has_value()) ||
        (manager && Systemctl({"is-enabled", std::string(kTimerName)}).status == 0);
    if (manager)
        (void)Systemctl({"disable", "--now", std::string(kTimerName)});
    const auto remove = [&change](const std::string& path) {
        if (const files::Done done = files::RemoveFile(path); !done.ok) {
            change.ok = false;
            change.problem = done.problem;
        }
    };
    if (!UnitsFolder().empty()) {
        if (IsOurs(DropInPath()))
            remove(DropInPath());
        (void)::rmdir(DropInFolder().c_str());
        for (const std::string_view name : {kServiceName, kTimerName}) {
            const std::string path = UnitsFolder() + "/" + std::string(name);
            if (IsOurs(path))
                remove(path);
        }
        // Without a manager `disable` could not remove the link that enabled the timer.
        const std::string wants = UnitsFolder() + "/timers.target.wants/" + std::string(kTimerName);
        char target[PATH_MAX];
        if (!manager && ::readlink(wants.c_str(), target, sizeof target) > 0)
            remove(wants);
    }
    if (manager)
        (void)Systemctl({"daemon-reload"});
    change.wasRegistered = change.wasRegistered && change.ok;
    return change;
}

Registration QueryDaily() {
    Registration r;
    if (UnitsFolder().empty()) {
        r.problem = "the home folder is unknown (HOME)";
        return r;
    }
    r.place = DropInPath();
    const files::Content dropIn = files::ReadOwnFile(DropInPath(), kMaxOutputBytes);
    if (!dropIn.done.ok) {
        if (!dropIn.done.missing)
            r.problem = dropIn.done.problem;
        return r;
    }
    const std::optional<std::pair<int, int>> time = DropInTime(dropIn.bytes);
    if (!time) {
        r.problem = DropInPath() + " holds no time --daily wrote";
        return r;
    }
    r.hour = time->first;
    r.minute = time->second;
    r.registered = true;
    r.program = RegisteredProgram();
    if (Systemctl({"show-environment"}).status != 0) {
        r.problem =
            "no user service manager runs for this session: the time is kept, but nothing "
            "runs it until one does";
        return r;
    }
    if (Systemctl({"is-enabled", std::string(kTimerName)}).status != 0) {
        r.problem = "the timer is not enabled: run qelvo --daily again";
        return r;
    }
    const Ran next = Systemctl({"show", "--timestamp=unix", "--property=NextElapseUSecRealtime",
                                "--value", std::string(kTimerName)});
    if (next.status == 0)
        r.nextRun = NextRunText(next.output);
    return r;
}

}  // namespace qelvo::platform::scheduler
