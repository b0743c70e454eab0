/*
 * Turns the argument list into a CommandLine and supplies the help and usage texts.
 * ParseCommandLine walks the arguments once, stopping at --help or --version or at the first
 * error, then checks that --check and --cookie-file came together. OptionValue accepts both the
 * spaced and the = form of a valued option. The usage lines are one constant shared by the help
 * text and the error output.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/Addresses.h"
#include "app/PlatformWords.h"

namespace qelvo::app {

namespace {

// Shared by UsageText and UsageLines so the help and a usage error show identical lines.
constexpr std::string_view kUsageLinesText =
    "usage: qelvo [--service URL]\n"
    "       qelvo --check --cookie-file PATH|- [--service URL]\n"
    "       qelvo --help | --version\n";

// The value of `--name VALUE` or `--name=VALUE` at argv[i] (i moves past it); nullopt when
// argv[i] is another option, an error when the value is missing.
std::optional<std::string_view> OptionValue(std::string_view name, int argc,
                                            const char* const* argv, int& i, std::string& error) {
    const std::string_view arg = argv[i];
    if (arg == name) {
        // A missing value still returns an engaged, empty view, so callers must look at error
        // before using it.
        if (i + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return std::string_view();
        }
        // The next argument is consumed whatever it is: "--service --check" makes "--check" the
        // URL.
        return std::string_view(argv[++i]);
    }
    // The = is required, so "--cookie-filex" is not taken for --cookie-file and falls through to
    // unknown option.
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

}  // namespace

std::string UsageText() {
    // The Words() texts are spliced in as they stand, so their own line breaks shape the layout.
    return std::string(kUsageLinesText) +
           "\n"
           "Without --check, opens the window.\n"
           "\n"
           "  --check             run one check without a window: the lines of the run go to\n"
           "                      standard output (UTF-8), then the program exits\n"
           "  --cookie-file PATH  read the account's session cookie from PATH, one line of\n" +
           std::string(Words().cookieFileHelp) +
           "  --service URL       http[s]://host[:port] instead of " +
           std::string(kDefaultServiceBase) +
           "\n"
           "  --help              this text\n"
           "  --version           the program's version\n"
           "\n"
           "There is no --cookie option: " +
           std::string(Words().commandLineReaders) +
           ",\nso the cookie is read from a file or standard input.\n"
           "\n"
           "Exit status:\n"
           "  0    every task the program can do is done\n"
           "  1    the service refused the cookie or reported a failure\n"
           "  2    bad usage\n"
           "  3    a request failed (unreachable, TLS handshake failed, certificate refused,\n"
           "       time-out, answer too large)\n"
           "  4    the cookie file cannot be used " +
           std::string(Words().unusableCookieFile) +
           "\n"
           "  5    the script engine cannot be started (qelvo-script missing or not runnable)\n"
           "  6    standard output cannot be written (full disk, closed)\n" +
           std::string(Words().stopStatuses) +
           "  141  the reader of standard output went away (| head -1); nothing more is said\n";
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    bool check = false;
    bool haveCookieFile = false;
    // Returns a copy of result carrying the error; the mode set so far is kept, and Main tests
    // error before mode.
    const auto fail = [&result](std::string error) {
        result.error = std::move(error);
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string error;
        // Help and version win only over what follows them: "--bogus --help" fails on --bogus
        // first.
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
            // The readers text is put on one line for the error message.
            std::replace(readers.begin(), readers.end(), '\n', ' ');
            return fail("there is no --cookie option: " + readers + "; put the cookie in " +
                        std::string(Words().privateFileAdvice) +
                        " and give --cookie-file FILE, or pipe it in with --cookie-file -");
        } else if (auto path = OptionValue("--cookie-file", argc, argv, i, error)) {
            if (!error.empty())
                return fail(error);
            if (haveCookieFile)
                return fail("--cookie-file given twice");
            // "--cookie-file=" yields an empty path and is refused here.
            if (path->empty())
                return fail("--cookie-file needs a path (or - for standard input)");
            haveCookieFile = true;
            result.cookieFile = std::string(*path);
        } else if (auto value = OptionValue("--service", argc, argv, i, error)) {
            if (!error.empty())
                return fail("--service needs a URL");
            if (result.service)
                return fail("--service given twice");
            if (std::string problem = ServiceBaseProblem(*value); !problem.empty())
                return fail(std::move(problem));
            result.service = Text(*value);
        } else {
            // A lone "-" starts with a dash and is reported as an unknown option.
            return fail((arg.starts_with("-") ? "unknown option: " : "unexpected argument: ") +
                        std::string(arg));
        }
    }
    // Tested after the loop, so the order of --check and --cookie-file does not matter.
    if (haveCookieFile && !check)
        return fail("--cookie-file goes with --check");
    if (check && !haveCookieFile)
        return fail("--check needs --cookie-file PATH (or - for standard input)");
    if (check)
        result.mode = CommandLine::Mode::kCheck;
    return result;
}

std::string UsageLines() {
    return std::string(kUsageLinesText);
}

}  // namespace qelvo::app
