#pragma once
// The real `qelvo` binary as a child process: arguments, standard input, an environment
// without any display, its output and exit status, and signals sent to it.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qelvo::app::testing {

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), mode);
}

/// A temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/qelvo-cli-XXXXXX";
        path_ = ::mkdtemp(name) ? name : "";
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] std::string File(const std::string& name) const { return path_ + "/" + name; }
    [[nodiscard]] const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

class ProgramProcess {
  public:
    enum class Input { kNull, kClosed, kFile };
    /// Where standard output goes: a file (Out() reads it), a full disk, nowhere (closed), or a
    /// pipe whose reader has gone.
    enum class Output { kFile, kFull, kClosed, kNoReader };

    /// Starts `binary` with `args`; standard input from /dev/null, closed, or `inputFile`.
    /// DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM and DBUS_SESSION_BUS_ADDRESS are removed from
    /// the environment, and HOME, XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR name
    /// private folders (Home()), so the program never touches the real user's files, scheduler
    /// or desktop; LANGUAGE=en and LC_ALL=C.UTF-8 make it speak English; `env` ("NAME=VALUE") adds
    /// or replaces entries after that.
    ProgramProcess(const std::string& binary, const std::vector<std::string>& args,
                   Input input = Input::kNull, const std::string& inputFile = "",
                   Output output = Output::kFile, const std::vector<std::string>& env = {})
        : out_(dir_.File("out")), err_(dir_.File("err")), home_(dir_.File("home")) {
        std::vector<std::string> argStore{binary};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (const char* folder : {"", "/.config", "/.local", "/.local/state", "/run"})
            ::mkdir((home_ + folder).c_str(), 0700);
        // English unless a test asks for another language: the tests compare its words.
        std::vector<std::string> own = {"HOME=" + home_,
                                        "XDG_CONFIG_HOME=" + home_ + "/.config",
                                        "XDG_STATE_HOME=" + home_ + "/.local/state",
                                        "XDG_RUNTIME_DIR=" + home_ + "/run",
                                        "LANGUAGE=en",
                                        "LC_ALL=C.UTF-8"};
        const auto sameName = [](const std::string& a, const std::string& b) {
            return a.substr(0, a.find('=') + 1) == b.substr(0, b.find('=') + 1);
        };
        for (const std::string& e : env) {
            std::erase_if(own, [&](const std::string& o) { return sameName(o, e); });
            own.push_back(e);
        }
        const auto replaced = [&](const std::string& entry) {
            return std::any_of(own.begin(), own.end(),
                               [&](const std::string& o) { return sameName(o, entry); });
        };
        std::vector<std::string> envStore;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=") ||
                entry.starts_with("QT_QPA_PLATFORM=") ||
                entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") || replaced(entry))
                continue;
            envStore.push_back(entry);
        }
        envStore.insert(envStore.end(), own.begin(), own.end());
        std::vector<char*> envp;
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string inPath = input == Input::kFile ? inputFile : "/dev/null";
        int noReader[2] = {-1, -1};
        if (output == Output::kNoReader && ::pipe(noReader) == 0)
            ::close(noReader[0]);
        start_ = std::chrono::steady_clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here to exec.
            const int out = output == Output::kNoReader ? noReader[1]
                            : output == Output::kFull
                                ? ::open("/dev/full", O_WRONLY)
                                : ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (input == Input::kClosed) {
                ::close(0);
            } else {
                const int in = ::open(inPath.c_str(), O_RDONLY);
                ::dup2(in, 0);
            }
            if (output == Output::kClosed)
                ::close(1);  // last, so that no later open() takes its number
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (noReader[1] >= 0)
            ::close(noReader[1]);
    }

    ~ProgramProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    void Signal(int signal) const { ::kill(pid_, signal); }

    /// Waits up to `limit` for the process to end; false when it has not.
    bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!exited_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                end_ = std::chrono::steady_clock::now();
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    /// The exit status; 1000 + the signal's number when a signal ended the process.
    [[nodiscard]] int Status() const { return status_; }
    [[nodiscard]] std::chrono::steady_clock::time_point Ended() const { return end_; }
    [[nodiscard]] std::chrono::milliseconds Elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end_ - start_);
    }
    [[nodiscard]] std::string Out() const { return ReadWholeFile(out_); }
    /// The private home folder the program was given.
    [[nodiscard]] const std::string& Home() const { return home_; }
    [[nodiscard]] std::string Err() const { return ReadWholeFile(err_); }
    /// Standard output cut into lines at LF (the last line break ends the last line).
    [[nodiscard]] std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::string out = Out();
        std::size_t start = 0;
        while (start < out.size()) {
            const std::size_t lf = out.find('\n', start);
            if (lf == std::string::npos) {
                lines.push_back(out.substr(start));
                break;
            }
            lines.push_back(out.substr(start, lf - start));
            start = lf + 1;
        }
        return lines;
    }

  private:
    TempDir dir_;
    std::string out_, err_, home_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::chrono::steady_clock::time_point start_, end_;
};

}  // namespace qelvo::app::testing
