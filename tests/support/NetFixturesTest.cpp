// The network fixtures themselves: the wire tests rely on them to end and to clean up.

// Replies name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <sys/wait.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/ProxyProcesses.h"
#include "tests/support/TestPki.h"
#include "tests/support/TestServer.h"

namespace qelvo::netfix {
namespace {

bool AwaitRequests(const TestServer& server, std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Requests().size() < n) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(NetFixturesTest, SilentTlsServerLetsGoOfAClientThatVanished) {
    // A TLS client gone without a close_notify leaves every further read failing, never at
    // end of input: the server must take that as the end too, not spin until its lifetime.
    TestServer server(TestPki::Get().good, TestServer::Always({.silent = true}));
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    const int fd = ConnectLoopback(server.port());
    ASSERT_GE(fd, 0);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    ASSERT_EQ(SSL_connect(ssl), 1);
    const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(SSL_write(ssl, request.data(), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    ASSERT_TRUE(AwaitRequests(server, 1));
    close(fd);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ASSERT_TRUE(server.AwaitClosed());
}

TEST(NetFixturesTest, AProcessThatNeverListensIsStoppedBeforeTheThrow) {
    // Nothing listens on the port: the start-up gives up and must leave no child behind. The
    // port stays held, so no server of a test running beside this one can answer on it.
    const ClosedPort closed;
    EXPECT_THROW(
        ChildProcess({"sleep", "60"}, closed.port(), "/dev/null", std::chrono::seconds(30)),
        std::runtime_error);
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(NetFixturesTest, PlaceholdersAreFilledEverywhereOnce) {
    struct Case {
        const char* pattern;
        const char* want;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n{HOST}{UA}\r\n", "GET / HTTP/1.1\r\nHost: h\r\nUA: {UA}\r\n\r\n"},
        {"Referer: {URL}, again {URL}", "Referer: http://h/, again http://h/"},
        {"{HOST", "{HOST"},
        {"", ""},
    };
    // A value holding a key is not expanded again, so "{UA}" inside the agent's value stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(ExpandPlaceholders(c.pattern, {{"{HOST}", "Host: h\r\n"},
                                                 {"{UA}", "UA: {UA}\r\n"},
                                                 {"{URL}", "http://h/"}}),
                  c.want);
    }
}

}  // namespace
}  // namespace qelvo::netfix
