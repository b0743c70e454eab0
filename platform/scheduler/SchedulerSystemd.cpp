#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

std::string ExecWord(std::string_view word, bool program) {
    std::string out = "\"";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            // A line break would end the line; systemd undoes C escapes inside quotes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
            continue;
        }
        if (c == '%' || (c == '$' && !program))
            out += c;
        else if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {

// systemd refuses an executable whose path holds a quote, a backslash or a control character
// ("special characters"); such a program is started by sh, as an argument, where anything goes.
constexpr std::array<std::string_view, 3> kTrampoline = {"/bin/sh", "-c", "exec \"$0\" \"$@\""};

bool SystemdStartsDirectly(std::string_view path) {
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == '"' || c == '\'' || c == '\\';
    });
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%%" as one, and "$$" in an argument (the program's path has no variables); any other
// specifier or variable stays as written.
std::string Undouble(const std::string& word, bool program) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        out += word[i];
        if ((word[i] == '%' || (word[i] == '$' && !program)) && i + 1 < word.size() &&
            word[i + 1] == word[i])
            ++i;
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> ExecWords(std::string_view value) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (!quote && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(Undouble(word, words.empty()));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == quote) {
            quote = 0;
        } else if (!quote && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c != '\\') {
            word += c;
        } else {
            if (++i == value.size())
                return std::nullopt;
            static constexpr std::string_view kFrom = "\\\"'abfnrtvs", kTo = "\\\"'\a\b\f\n\r\t\v ";
            if (const std::size_t simple = kFrom.find(value[i]); simple != std::string_view::npos) {
                word += kTo[simple];
            } else if (value[i] == 'x' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
                       HexDigit(value[i + 2]) >= 0 &&
                       (HexDigit(value[i + 1]) | HexDigit(value[i + 2])) != 0) {
                word += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
                i += 2;
            } else {
                return std::nullopt;
            }
        }
    }
    if (quote)
        return std::nullopt;
    if (inWord)
        words.push_back(Undouble(word, words.empty()));
    return words;
}

std::vector<std::string> ServiceCommand(std::string_view text) {
    constexpr std::string_view kKey = "ExecStart=";
    std::vector<std::string> command;
    bool set = false;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.starts_with(kKey))
            continue;
        const std::optional<std::vector<std::string>> words = ExecWords(line.substr(kKey.size()));
        if (words && words->empty()) {
            command.clear();  // an empty ExecStart= resets the list
            set = false;
        } else if (!set && words) {
            const bool trampoline =
                words->size() > kTrampoline.size() &&
                std::equal(kTrampoline.begin(), kTrampoline.end(), words->begin());
            command.assign(words->begin() + (trampoline ? kTrampoline.size() : 0), words->end());
            set = true;
        }
    }
    return command;
}

std::string ServiceProgram(std::string_view text) {
    const std::vector<std::string> command = ServiceCommand(text);
    return command.empty() ? std::string() : command.front();
}

std::string ServiceUnit(const std::string& program, const std::vector<std::string>& arguments) {
    std::string exec;
    if (SystemdStartsDirectly(program)) {
        exec = ExecWord(program, true);
    } else {
        for (std::size_t i = 0; i < kTrampoline.size(); ++i)
            exec += ExecWord(kTrampoline[i], i == 0) + " ";
        exec += ExecWord(program);
    }
    for (const std::string& a : arguments)
        exec += " " + ExecWord(a);
    return std::string(kWrittenMark) +
           ": the daily check run of this program; its lines go to the journal\n"
           "# (journalctl --user -u qelvo-check).\n"
           "[Unit]\n"
           "Description=Qelvo check run (the account's daily and weekly tasks)\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           exec +
           "\n"
           "# Stopped at logout or shutdown: not a failed run.\n"
           "SuccessExitStatus=130\n"
           "NoNewPrivileges=yes\n";
}

std::string TimerUnit() {
    return std::string(kWrittenMark) +
           ": the daily check run; the time is in qelvo-check.timer.d.\n"
           "[Unit]\n"
           "Description=Daily Qelvo check run\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=daily\n"
           "RandomizedDelaySec=3h\n"
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

std::string TimeDropIn(int hour, int minute) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    return std::string(kWrittenMark) +
           ": the time of the daily run, a random delay of up to\n"
           "# 30 minutes so that not every installation asks the service at once.\n"
           "[Timer]\n"
           "OnCalendar=\n"
           "OnCalendar=*-*-* " +
           time +
           ":00\n"
           "RandomizedDelaySec=30min\n"
           "Persistent=true\n";
}

std::optional<std::pair<int, int>> DropInTime(std::string_view text) {
    if (!text.starts_with(kWrittenMark))
        return std::nullopt;
    constexpr std::string_view kKey = "\nOnCalendar=*-*-* ";
    const std::size_t at = text.find(kKey);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view time = text.substr(at + kKey.size(), 5);
    if (time.size() != 5 || time[2] != ':')
        return std::nullopt;
    int hour = 0, minute = 0;
    const auto h = std::from_chars(time.data(), time.data() + 2, hour);
    const auto m = std::from_chars(time.data() + 3, time.data() + 5, minute);
    if (h.ptr != time.data() + 2 || m.ptr != time.data() + 5 || hour > 23 || minute > 59)
        return std::nullopt;
    return std::pair{hour, minute};
}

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
