#include "app/cli/CommandLine.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/PlatformWords.h"
#include "app/cookie/FirefoxCookies.h"
#include "app/daily/RetryPolicy.h"
#include "app/run/Addresses.h"
#include "app/run/Language.h"
#include "platform/console/Console.h"

namespace qelvo::app {

namespace {

constexpr std::string_view kUsageLinesText =
    "usage: qelvo [--service URL]\n"
    "       qelvo --check --cookie-file PATH|- [--service URL]\n"
    "       qelvo --check --cookie-from firefox[:PROFILE] [--service URL]\n"
    "       qelvo --check --stored-cookie [--scheduled] [--service URL]\n"
    "       qelvo --daily HH:MM [--cookie-file PATH|- | --cookie-from firefox[:PROFILE]]\n"
    "                     [--service URL]\n"
    "       qelvo --daily off | --status\n"
    "       qelvo --help | --version\n";

// The value of `--name VALUE` or `--name=VALUE` at argv[i] (i moves past it); nullopt when
// argv[i] is another option, an error when the value is missing.
std::optional<std::string_view> OptionValue(std::string_view name, int argc,
                                            const char* const* argv, int& i, std::string& error) {
    const std::string_view arg = argv[i];
    if (arg == name) {
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return std::string_view();
        }
        return std::string_view(argv[++i]);
    }
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

}  // namespace

std::string UsageText() {
    return std::string(kUsageLinesText) +
           "\n"
           "Without --check, opens the window.\n"
           "\n"
           "  --check             run one check without a window: the lines of the run go to\n"
           "                      standard output (UTF-8), then the program exits\n"
           "  --cookie-file PATH  read the account's session cookie from PATH, one line of\n" +
           std::string(Words().cookieFileHelp) +
           Tr("  --cookie-from firefox[:PROFILE]\n"
              "                      the cookies Firefox keeps for the service's host, from\n"
              "                      its default profile or the one named (its name in\n"
              "                      profiles.ini, or its folder); read while Firefox runs\n") +
           "  --service URL       http[s]://host[:port] instead of " +
           std::string(kDefaultServiceBase) +
           "\n"
           "  --stored-cookie     with --check: the cookie that --daily stored\n"
           "  --scheduled         with --check: a run of the daily schedule: a failed request\n"
           "                      is tried again up to " +
           std::to_string(std::size(kRetryWaits)) + " times (after " + RetryWaitsInWords() +
           "),\n"
           "                      and a problem only you can mend is shown on the desktop once\n"
           "  --daily HH:MM       store the cookie of --cookie-file where only you can read it\n"
           "                      and run --check every day at HH:MM (local time, up to 30\n"
           "                      minutes later, made up when missed); again: replaces both\n" +
           Tr("                      with --cookie-from firefox[:PROFILE], every run reads\n"
              "                      Firefox afresh and stores what it read; when Firefox has\n"
              "                      none, the stored cookie is used and you are told once\n") +
           "  --daily off         remove the daily run and the stored cookie\n"
           "  --status            the daily run, where the cookie is kept and the last runs\n"
           "  --help              this text\n"
           "  --version           the program's version\n"
           "\n"
           "There is no --cookie option: " +
           std::string(Words().commandLineReaders) +
           ",\nso the cookie is read from a file or standard input.\n"
           "\n"
           "Exit status:\n"
           "  0    every task the program can do is done\n"
           "  1    the service refused the cookie: its reason is about the login (expired)\n"
           "  2    bad usage\n"
           "  3    a request failed (unreachable, TLS handshake failed, certificate refused,\n"
           "       time-out, answer too large)\n"
           "  4    the cookie file cannot be used " +
           std::string(Words().unusableCookieFile) + "\n" +
           Tr("       or Firefox gives no cookie (not installed, no such profile, not logged\n"
              "       in, its database locked, damaged or of an unknown kind)\n") +
           "  5    the script engine cannot be started (qelvo-script missing or not runnable)\n"
           "  6    standard output cannot be written (full disk, closed)\n"
           "  7    the service failed: no task list (an error page, no JSON), or a failure\n"
           "       whose reason is not the login (busy, try later); the cookie was not judged\n"
           "  8    the daily run cannot be set up, removed or read\n" +
           std::string(Words().stopStatuses) +
           "  141  the reader of standard output went away (| head -1); nothing more is said\n";
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    bool check = false;
    bool haveCookieFile = false;
    bool daily = false, status = false;
    const auto fail = [&result](std::string error) {
        result.error = std::move(error);
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string error;
        if (arg == "--help" || arg == "-h") {
            result.mode = CommandLine::Mode::kHelp;
            return result;
        }
        if (arg == "--version") {
            result.mode = CommandLine::Mode::kVersion;
            return result;
        }
        if (arg == "--check") {
            if (check)
                return fail("--check given twice");
            check = true;
        } else if (arg == "--cookie" || arg.starts_with("--cookie=")) {
            std::string readers(Words().commandLineReaders);
            std::replace(readers.begin(), readers.end(), '\n', ' ');
            return fail("there is no --cookie option: " + readers + "; put the cookie in " +
                        std::string(Words().privateFileAdvice) +
                        " and give --cookie-file FILE, or pipe it in with --cookie-file -");
        } else if (auto path = OptionValue("--cookie-file", argc, argv, i, error)) {
            if (!error.empty())
                return fail(error);
            if (haveCookieFile)
                return fail("--cookie-file given twice");
            if (path->empty())
                return fail("--cookie-file needs a path (or - for standard input)");
            haveCookieFile = true;
            result.cookieFile = std::string(*path);
        } else if (auto from = OptionValue("--cookie-from", argc, argv, i, error)) {
            if (!error.empty() || !FirefoxProfileOf(*from))
                return fail(Tr("--cookie-from takes firefox or firefox:PROFILE"));
            if (!result.cookieFrom.empty())
                return fail(Tr("--cookie-from given twice"));
            result.cookieFrom = std::string(*from);
        } else if (auto value = OptionValue("--daily", argc, argv, i, error)) {
            if (!error.empty())
                return fail("--daily needs a time of day (HH:MM) or off");
            if (daily)
                return fail("--daily given twice");
            daily = true;
            if (*value != "off") {
                result.dailyTime = ParseDailyTime(*value);
                if (!result.dailyTime)
                    return fail("not a time of day (HH:MM, 00:00 to 23:59): " +
                                std::string(*value));
            }
        } else if (arg == "--status") {
            status = true;
        } else if (arg == "--stored-cookie") {
            result.storedCookie = true;
        } else if (arg == "--scheduled") {
            result.scheduled = true;
        } else if (auto value = OptionValue("--service", argc, argv, i, error)) {
            if (!error.empty())
                return fail("--service needs a URL");
            if (result.service)
                return fail("--service given twice");
            if (std::string problem = ServiceBaseProblem(*value); !problem.empty())
                return fail(std::move(problem));
            result.service = Text(*value);
        } else {
            return fail((arg.starts_with("-") ? "unknown option: " : "unexpected argument: ") +
                        std::string(arg));
        }
    }
    if (daily || status) {
        if (check || (daily && status))
            return fail("--check, --daily and --status go alone");
        if (result.storedCookie || result.scheduled)
            return fail("--stored-cookie and --scheduled go with --check");
        // The daily runs ask the service the set-up names.
        if (result.service && !result.dailyTime)
            return fail("--service goes with --check, --daily HH:MM or the window");
        if (haveCookieFile && !result.dailyTime)
            return fail(status ? "--cookie-file goes with --check or --daily HH:MM"
                               : "--daily off takes no --cookie-file");
        if (!result.cookieFrom.empty() && !result.dailyTime)
            return fail(status ? Tr("--cookie-from goes with --check or --daily HH:MM")
                               : Tr("--daily off takes no --cookie-from"));
        if (haveCookieFile && !result.cookieFrom.empty())
            return fail(Tr("--cookie-file and --cookie-from: give one of them"));
        result.mode = status             ? CommandLine::Mode::kStatus
                      : result.dailyTime ? CommandLine::Mode::kDaily
                                         : CommandLine::Mode::kDailyOff;
        return result;
    }
    if ((result.storedCookie || result.scheduled) && !check)
        return fail("--stored-cookie and --scheduled go with --check");
    if (haveCookieFile && !check)
        return fail("--cookie-file goes with --check");
    if (!result.cookieFrom.empty() && !check)
        return fail(Tr("--cookie-from goes with --check or --daily HH:MM"));
    if (check && (haveCookieFile + !result.cookieFrom.empty() + result.storedCookie) > 1)
        return fail(Tr("--cookie-file, --cookie-from and --stored-cookie: give one of them"));
    if (check && !haveCookieFile && result.cookieFrom.empty() && !result.storedCookie)
        return fail(
            Tr("--check needs --cookie-file PATH (or - for standard input), or "
               "--cookie-from firefox"));
    if (check)
        result.mode = CommandLine::Mode::kCheck;
    return result;
}

std::string UsageLines() {
    return std::string(kUsageLinesText);
}

CommandLine ProcessCommandLine(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::console::Arguments(argc, argv);
    std::vector<const char*> words;
    for (const std::string& argument : arguments)
        words.push_back(argument.c_str());
    return ParseCommandLine(static_cast<int>(words.size()), words.data());
}

}  // namespace qelvo::app
