#include "app/cli/CommandLine.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/PlatformWords.h"
#include "app/cookie/FirefoxCookies.h"
#include "app/daily/Ping.h"
#include "app/daily/RetryPolicy.h"
#include "app/run/Addresses.h"
#include "app/run/Language.h"
#include "platform/console/Console.h"

namespace qelvo::app {

namespace {

// The value of `--name VALUE` or `--name=VALUE` at argv[i] (i moves past it); nullopt when
// argv[i] is another option, an error when the value is missing.
std::optional<std::string_view> OptionValue(std::string_view name, int argc,
                                            const char* const* argv, int& i, std::string& error) {
    const std::string_view arg = argv[i];
    if (arg == name) {
        if (i + 1 >= argc) {
            error = Tr("{1} needs a value", name);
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
    const PlatformWords words = Words();
    return Tr(
        "{1}\n"
        "Without --check, opens the window.\n"
        "\n"
        "  --check             run one check without a window: the lines of the run go to\n"
        "                      standard output (UTF-8), then the program exits\n"
        "  --cookie-file PATH  read the account's session cookie from PATH, one line of\n"
        "{2}"
        "  --cookie-from firefox[:PROFILE]\n"
        "                      the cookies Firefox keeps for the service's host, from\n"
        "                      its default profile or the one named (its name in\n"
        "                      profiles.ini, or its folder); read while Firefox runs\n"
        "  --service URL       http[s]://host[:port] instead of {3}\n"
        "  --stored-cookie     with --check: the cookie that --daily stored\n"
        "  --scheduled         with --check: a run of the daily schedule: a failed request\n"
        "                      is tried again up to {4} times (after {5}),\n"
        "                      and a problem only you can mend is shown on the desktop once\n"
        "  --daily HH:MM       store the cookie of --cookie-file where only you can read it\n"
        "                      and run --check every day at HH:MM (local time, up to 30\n"
        "                      minutes later, made up when missed); again: replaces both\n"
        "                      with --cookie-from firefox[:PROFILE], every run reads\n"
        "                      Firefox afresh and stores what it read; when Firefox has\n"
        "                      none, the stored cookie is used and you are told once\n"
        "  --daily off         remove the daily run and the stored cookie\n"
        "  --status            the daily run, where the cookie is kept and the last runs\n"
        "  --ping URL          after each scheduled run, request URL (success) or URL/fail\n"
        "                      (failure), as cron monitors expect; kept where only you\n"
        "                      can read it; - reads URL from standard input (a command\n"
        "                      line is visible to every user); off removes it\n"
        "  --notify add URL    add a push channel (its URL holds its key: give - to read it from\n"
        "                      standard input, which keeps it out of shell history); with\n"
        "                      --every-run it also gets every scheduled run's result. Forms:\n"
        "                      json(s)://, ntfy(s)://, gotify(s)://, tgram://, bark(s)://,\n"
        "                      schan://, pushplus://, wecombot://, dingtalk://, feishu://,\n"
        "                      mailto(s):// (see the README)\n"
        "  --notify list       the push channels, keys masked\n"
        "  --notify remove N|all  remove channel N of the list, or all of them\n"
        "  --notify test       send a test message through every push channel\n"
        "  --help              this text\n"
        "  --version           the program's version\n"
        "\n"
        "{6}"
        "\n"
        "Exit status:\n"
        "  0    every task the program can do is done\n"
        "  1    the service refused the cookie: its reason is about the login (expired)\n"
        "  2    bad usage\n"
        "  3    a request failed (unreachable, TLS handshake failed, certificate refused,\n"
        "       time-out, answer too large)\n"
        "{7}"
        "       or Firefox gives no cookie (not installed, no such profile, not logged\n"
        "       in, its database locked, damaged or of an unknown kind)\n"
        "  5    the script engine cannot be started (qelvo-script missing or not runnable)\n"
        "  6    standard output cannot be written (full disk, closed)\n"
        "  7    the service failed: no task list (an error page, no JSON), or a failure\n"
        "       whose reason is not the login (busy, try later); the cookie was not judged\n"
        "  8    the daily run cannot be set up, removed or read\n"
        "  10   --notify: a URL of no known form or missing its key, a host that is not\n"
        "       http(s), a channel number not in the list, or a list damaged or not ours\n"
        "  11   --notify test: a channel did not take the test message\n"
        "{8}"
        "  141  the reader of standard output went away (| head -1); nothing more is said\n",
        UsageLines(), words.cookieFileHelp, kDefaultServiceBase,
        std::to_string(std::size(kRetryWaits)), RetryWaitsInWords(), words.noCookieOption,
        words.unusableCookieFile, words.stopStatuses);
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    bool check = false;
    bool haveCookieFile = false;
    bool daily = false, status = false, ping = false, notify = false;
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
                return fail(Tr("--check given twice"));
            check = true;
        } else if (arg == "--cookie" || arg.starts_with("--cookie=")) {
            return fail(Words().cookieOptionRefusal);
        } else if (auto path = OptionValue("--cookie-file", argc, argv, i, error)) {
            if (!error.empty())
                return fail(error);
            if (haveCookieFile)
                return fail(Tr("--cookie-file given twice"));
            if (path->empty())
                return fail(Tr("--cookie-file needs a path (or - for standard input)"));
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
                return fail(Tr("--daily needs a time of day (HH:MM) or off"));
            if (daily)
                return fail(Tr("--daily given twice"));
            daily = true;
            if (*value != "off") {
                result.dailyTime = ParseDailyTime(*value);
                if (!result.dailyTime)
                    return fail(Tr("not a time of day (HH:MM, 00:00 to 23:59): {1}", *value));
            }
        } else if (auto value = OptionValue("--ping", argc, argv, i, error)) {
            if (!error.empty())
                return fail(Tr("--ping needs a URL, - or off"));
            if (ping)
                return fail(Tr("--ping given twice"));
            ping = true;
            if (*value != "off" && *value != "-") {
                if (std::string problem = PingUrlProblem(*value); !problem.empty())
                    return fail(std::move(problem));
            }
            result.pingUrl = std::string(*value);
        } else if (auto value = OptionValue("--notify", argc, argv, i, error)) {
            if (!error.empty())
                return fail("--notify needs add, list, remove or test");
            if (notify)
                return fail("--notify given twice");
            notify = true;
            using Action = CommandLine::NotifyAction;
            if (*value == "add" || *value == "remove") {
                if (i + 1 >= argc)
                    return fail(*value == "add"
                                    ? "--notify add needs a URL (or - for standard input)"
                                    : "--notify remove needs a number or all");
                result.notify = *value == "add" ? Action::kAdd : Action::kRemove;
                result.notifyArgument = argv[++i];
            } else if (*value == "list" || *value == "test") {
                result.notify = *value == "list" ? Action::kList : Action::kTest;
            } else {
                return fail("--notify needs add, list, remove or test");
            }
        } else if (arg == "--every-run") {
            result.everyRun = true;
        } else if (arg == "--status") {
            status = true;
        } else if (arg == "--stored-cookie") {
            result.storedCookie = true;
        } else if (arg == "--scheduled") {
            result.scheduled = true;
        } else if (auto value = OptionValue("--service", argc, argv, i, error)) {
            if (!error.empty())
                return fail(Tr("--service needs a URL"));
            if (result.service)
                return fail(Tr("--service given twice"));
            if (std::string problem = ServiceBaseProblem(*value); !problem.empty())
                return fail(std::move(problem));
            result.service = Text(*value);
        } else {
            return fail(arg.starts_with("-") ? Tr("unknown option: {1}", arg)
                                             : Tr("unexpected argument: {1}", arg));
        }
    }
    if (ping) {
        if (argc != 2 && !(argc == 3 && std::string_view(argv[1]) == "--ping"))
            return fail(Tr("--ping goes alone"));
        result.mode =
            result.pingUrl == "off" ? CommandLine::Mode::kPingOff : CommandLine::Mode::kPing;
        return result;
    }
    if (result.everyRun && (!notify || result.notify != CommandLine::NotifyAction::kAdd))
        return fail(Tr("--every-run goes with --notify add"));
    if (notify) {
        if (check || daily || status || haveCookieFile || !result.cookieFrom.empty() ||
            result.service || result.storedCookie || result.scheduled)
            return fail(Tr("--notify goes alone"));
        result.mode = CommandLine::Mode::kNotify;
        return result;
    }
    if (daily || status) {
        if (check || (daily && status))
            return fail(Tr("--check, --daily and --status go alone"));
        if (result.storedCookie || result.scheduled)
            return fail(Tr("--stored-cookie and --scheduled go with --check"));
        // The daily runs ask the service the set-up names.
        if (result.service && !result.dailyTime)
            return fail(Tr("--service goes with --check, --daily HH:MM or the window"));
        if (haveCookieFile && !result.dailyTime)
            return fail(status ? Tr("--cookie-file goes with --check or --daily HH:MM")
                               : Tr("--daily off takes no --cookie-file"));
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
        return fail(Tr("--stored-cookie and --scheduled go with --check"));
    if (haveCookieFile && !check)
        return fail(Tr("--cookie-file goes with --check"));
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
    return Tr(
        "usage: qelvo [--service URL]\n"
        "       qelvo --check --cookie-file PATH|- [--service URL]\n"
        "       qelvo --check --cookie-from firefox[:PROFILE] [--service URL]\n"
        "       qelvo --check --stored-cookie [--scheduled] [--service URL]\n"
        "       qelvo --daily HH:MM [--cookie-file PATH|- | --cookie-from firefox[:PROFILE]]\n"
        "                     [--service URL]\n"
        "       qelvo --daily off | --status\n"
        "       qelvo --ping URL|-|off\n"
        "       qelvo --notify add URL|- [--every-run] | list | remove N|all | test\n"
        "       qelvo --help | --version\n");
}

CommandLine ProcessCommandLine(int argc, char** argv) {
    const std::vector<std::string> arguments = platform::console::Arguments(argc, argv);
    std::vector<const char*> words;
    for (const std::string& argument : arguments)
        words.push_back(argument.c_str());
    return ParseCommandLine(static_cast<int>(words.size()), words.data());
}

}  // namespace qelvo::app
