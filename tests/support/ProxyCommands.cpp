// How each proxy is started, in both builds: on Linux ProxyProcesses.cpp runs the command; on
// Windows the fixture host (remote/) is asked for the proxy the stem names and runs it there.
#include <fstream>

#include "tests/support/ProxyProcesses.h"

namespace qelvo::netfix {

Tinyproxy::Tinyproxy(std::chrono::seconds lifetime)
    : ProxyProcess(
          "qelvo-tinyproxy",
          [](const std::string& dir, int port) {
              const std::string conf = dir + "/tinyproxy.conf";
              // No ConnectPort lines: CONNECT is allowed to any port, as the test servers' are
              // random.
              std::ofstream(conf) << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\n"
                                  << "Allow 127.0.0.1\nMaxClients 20\nLogLevel Error\n";
              return std::vector<std::string>{"tinyproxy", "-d", "-c", conf};
          },
          lifetime) {}

Microsocks::Microsocks(std::chrono::seconds lifetime)
    : ProxyProcess(
          "qelvo-microsocks",
          [](const std::string&, int port) {
              return std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p",
                                              std::to_string(port)};
          },
          lifetime) {}

}  // namespace qelvo::netfix
