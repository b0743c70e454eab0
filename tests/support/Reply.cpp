// The parts of the test server that touch no socket, shared by every build of it.
#include <cstdio>
#include <ostream>

#include "tests/support/TestServer.h"

namespace qelvo::netfix {

std::string ExpandPlaceholders(std::string pattern,
                               const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [key, value] : values) {
        for (auto at = pattern.find(key); at != std::string::npos;
             at = pattern.find(key, at + value.size())) {
            pattern.replace(at, key.size(), value);
        }
    }
    return pattern;
}

Reply HttpReply(int status, const std::vector<std::string>& lines, std::string_view body,
                bool chunked) {
    Reply r;
    r.bytes = "HTTP/1.1 " + std::to_string(status) + " Canned\r\n";
    for (const std::string& l : lines) {
        r.bytes += l + "\r\n";
    }
    if (chunked) {
        r.bytes += "Transfer-Encoding: chunked\r\n\r\n";
        for (std::size_t i = 0; i < body.size(); i += 1000) {
            const std::string_view piece = body.substr(i, 1000);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
            r.bytes += size;
            r.bytes += piece;
            r.bytes += "\r\n";
        }
        r.bytes += "0\r\n\r\n";
    } else {
        r.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        r.bytes += body;
    }
    return r;
}

TestServer::Handler TestServer::Always(Reply reply) {
    return [reply](const std::string&) { return reply; };
}

void PrintTo(TestServer::EndedBy endedBy, std::ostream* os) {
    *os << (endedBy == TestServer::EndedBy::kClient ? "kClient" : "kServer");
}

}  // namespace qelvo::netfix
