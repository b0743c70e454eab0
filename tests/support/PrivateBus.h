#pragma once
// A session bus of the test's own (dbus-daemon) and, on it, the recording notification
// service (NotificationRecorder.cpp, path in QELVO_NOTIFICATION_RECORDER). Both end with the
// object; nothing touches the desktop's bus.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qelvo::testing {

class PrivateBus {
  public:
    /// Starts the bus and, with `service`, the recorder writing to `recordFile`.
    explicit PrivateBus(const std::string& recordFile, bool service = true) : record_(recordFile) {
        // A configuration of its own: a socket beside the record, and no service files, so
        // that no notification daemon of the machine is ever started on it.
        const std::string folder = recordFile.substr(0, recordFile.rfind('/'));
        const std::string config = recordFile + ".bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                                 "Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/"
                                 "busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << folder
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                 "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        daemon_ = Spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"},
                        {}, address_);
        while (!address_.empty() && (address_.back() == '\n'))
            address_.pop_back();
        if (service && !address_.empty()) {
            std::string ready;
            recorder_ = Spawn({QELVO_NOTIFICATION_RECORDER, recordFile},
                              {"DBUS_SESSION_BUS_ADDRESS=" + address_}, ready);
            if (ready.rfind("ready", 0) != 0)
                address_.clear();
        }
    }
    ~PrivateBus() {
        for (pid_t pid : {recorder_, daemon_}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    /// The bus's address; empty when it (or the recorder) could not be started.
    [[nodiscard]] const std::string& Address() const { return address_; }
    /// The notices recorded so far, one "app TAB summary TAB body" each.
    [[nodiscard]] std::vector<std::string> Notices() const {
        std::ifstream in(record_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    // Starts `args` with `env` added and reads its first line of standard output into `line`
    // (at most 10 s).
    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       std::string& line) {
        int out[2];
        if (::pipe(out) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (std::chrono::steady_clock::now() < deadline && ::read(out[0], &c, 1) == 1 &&
               c != '\n')
            line += c;
        ::close(out[0]);
        return pid;
    }

    std::string record_;
    std::string address_;
    pid_t daemon_ = -1, recorder_ = -1;
};

}  // namespace qelvo::testing
