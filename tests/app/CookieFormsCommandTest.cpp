// `qelvo --check` with the cookie in each form a browser or an extension gives it: the real
// binary sends only what the service's host would receive and says what it took, on standard
// error, never a value; a file too large or too long for a cookie ends with its message.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/run/ExitStatus.h"
#include "tests/app/ProgramProcess.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(CookieFormsCommand, EachFormRunsTheCheckWithWhatTheServiceHostReceives) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(120)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-true"));  // nothing to do: two requests, no pauses
    TempDir dir;
    // The simulator is 127.0.0.1 over plain http: no secure cookie, no domain cookie.
    const std::string txt =
        "# Netscape HTTP Cookie File\n"
        "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ta\n"
        "#HttpOnly_127.0.0.1\tFALSE\t/api\tFALSE\t4102444800\tuid\t7\n"
        "127.0.0.1\tFALSE\t/\tTRUE\t0\tsecure\tx\n"
        ".qelvo.com\tTRUE\t/\tFALSE\t0\tother\tx\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool standardInput;
        std::string sent;  // the Cookie line the service saw
        std::string said;  // on standard error
    } cases[] = {
        {"cookies.txt", txt, false, "Cookie: session=a; uid=7",
         "qelvo: took 2 of 4 cookies from the cookies.txt file (those 127.0.0.1 receives), the "
         "first expiring 2100-01-01 00:00 UTC\n"},
        {"copy as cURL, piped", "curl 'http://127.0.0.1/' \\\n  -b 'session=c; uid=8'\n", true,
         "Cookie: session=c; uid=8", "qelvo: took 2 cookies from the cURL command\n"},
        {"a bare cookie says nothing new", "session=b\n", false, "Cookie: session=b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearRequests();
        const std::string file = dir.File("cookie");
        WriteWholeFile(file, c.bytes, 0600);
        ProgramProcess process(
            QELVO_BINARY,
            Lines{"--check", "--cookie-file", c.standardInput ? "-" : file, "--service",
                  sim.BaseUrl()},
            c.standardInput ? ProgramProcess::Input::kFile : ProgramProcess::Input::kNull, file);
        ASSERT_TRUE(process.Wait());
        EXPECT_EQ(process.Status(), kExitDone) << process.Err();
        EXPECT_EQ(process.Err(), c.said);
        const std::vector<sim::RecordedRequest> requests = sim.Requests();
        ASSERT_FALSE(requests.empty());
        for (const sim::RecordedRequest& r : requests)
            EXPECT_EQ(std::count(r.headerLines.begin(), r.headerLines.end(), c.sent), 1);
    }
}

TEST(CookieFormsCommand, HostileFilesEndWithTheirMessage) {
    TempDir dir;
    const std::string huge = dir.File("huge"), million = dir.File("million"),
                      json = dir.File("json"), quote = dir.File("quote");
    // 100 MB without writing them: a sparse file.
    WriteWholeFile(huge, "", 0600);
    ASSERT_EQ(::truncate(huge.c_str(), 100'000'000), 0);
    std::string lines = "# Netscape HTTP Cookie File\n";
    for (int i = 0; i < 1'000'000; ++i)
        lines += "#\n";
    WriteWholeFile(million, lines, 0600);
    WriteWholeFile(json, "[{\"name\": \"a\", \"value\": \"b\"", 0600);
    WriteWholeFile(quote, "curl 'https://api.qelvo.com/' -b 'session=a", 0600);
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {huge, "is larger than 16 MiB: not a cookie, nor an export of cookies"},
        {million, "is a cookies.txt file that holds no cookie"},
        {json,
         "is not a cookie editor's JSON export (an array of cookie objects): expected "
         "\",\" or \"}\" at its end"},
        {quote, "is a cURL command with a quote that is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ProgramProcess process(QELVO_BINARY, Lines{"--check", "--cookie-file", c.file, "--service",
                                                   "http://127.0.0.1:9"});
        ASSERT_TRUE(process.Wait());
        EXPECT_EQ(process.Status(), kExitCookie);
        EXPECT_EQ(process.Err(), "qelvo: the cookie file " + c.file + " " + c.message + "\n");
    }
}

}  // namespace
}  // namespace qelvo::app::testing
