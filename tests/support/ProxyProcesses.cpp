#include "tests/support/ProxyProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace qelvo::netfix {

namespace {

bool Accepts(int port) {
    const int fd = ConnectLoopback(port);
    if (fd >= 0) {
        close(fd);
    }
    return fd >= 0;
}

std::string MakeTempDir(const char* stem) {
    std::string tmpl = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return tmpl;
}

void RemoveDir(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, int port,
                           const std::string& logFile, std::chrono::seconds lifetime) {
    std::vector<std::string> full = {"timeout", "-s", "KILL", std::to_string(lifetime.count())};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& a : full) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + argv.front());
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Accepts(port)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;  // exited and reaped
        }
        if (pid_ == -1 || std::chrono::steady_clock::now() > until) {
            // Stopped and reaped here: the destructor does not run after a throw, and a child
            // left running would hold its port.
            Stop();
            throw std::runtime_error(argv.front() + " did not come up; see " + logFile);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ChildProcess::~ChildProcess() {
    Stop();
}

void ChildProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);  // timeout passes it on to the proxy
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

ProxyProcess::ProxyProcess(const char* stem, const CommandLine& command,
                           std::chrono::seconds lifetime)
    : dir_(MakeTempDir(stem)), port_(FreePort()) {
    try {
        process_ =
            std::make_unique<ChildProcess>(command(dir_, port_), port_, dir_ + "/log", lifetime);
    } catch (...) {
        RemoveDir(dir_);
        throw;
    }
}

ProxyProcess::~ProxyProcess() {
    process_.reset();
    RemoveDir(dir_);
}

}  // namespace qelvo::netfix
