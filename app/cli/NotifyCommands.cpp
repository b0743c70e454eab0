#include "app/cli/NotifyCommands.h"

#include <charconv>
#include <ctime>

#include "app/cli/StatusWords.h"
#include "app/notify/Notify.h"
#include "app/run/Language.h"
#include "platform/console/Console.h"
#include "platform/files/PrivateFiles.h"

namespace qelvo::app {

namespace console = platform::console;

namespace {

// A URL of a few hundred bytes; a Telegram one with many chats a few kilobytes.
constexpr std::size_t kMaxUrlBytes = 8 * 1024;

void Out(const std::string& line) {
    (void)console::WriteLine(console::Stream::kOut, line);
}

ExitStatus Fail(const std::string& message, ExitStatus status) {
    console::WriteErrorLine("qelvo: " + message);
    return status;
}

std::string Trimmed(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    return std::string(s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1));
}

ExitStatus Add(const CommandLine& commandLine) {
    std::string url = commandLine.notifyArgument;
    if (console::NamesStandardInput(url)) {
        const platform::files::Content read =
            console::ReadStandardInput(Tr("Paste the channel URL, then Enter: "), kMaxUrlBytes);
        if (read.status != platform::files::ReadStatus::kOk)
            return Fail(Tr("no channel URL came from standard input (at most {1} bytes)",
                           std::to_string(kMaxUrlBytes)),
                        kExitChannel);
        url = Trimmed(read.bytes);
    }
    if (const ChannelCheck check = ParseChannelUrl(url); !check.channel)
        return Fail(check.problem, kExitChannel);
    ChannelList list = LoadChannelList();
    if (!list.problem.empty())
        return Fail(list.problem, kExitChannel);
    list.entries.push_back({.url = url, .everyRun = commandLine.everyRun});
    if (const std::string problem = StoreChannelList(list.entries); !problem.empty())
        return Fail(Tr("the channel list cannot be kept: {1}", problem), kExitDailySetUp);
    Out(Tr("Added channel {1}: {2}, kept in {3}.", std::to_string(list.entries.size()),
           MaskedUrl(url), list.place));
    return kExitDone;
}

ExitStatus List() {
    const ChannelList list = LoadChannelList();
    if (!list.problem.empty())
        return Fail(list.problem, kExitChannel);
    if (list.entries.empty())
        Out(Tr("No push channels; add one with qelvo --notify add URL."));
    for (std::size_t i = 0; i < list.entries.size(); ++i)
        Out(std::to_string(i + 1) + "  " + MaskedUrl(list.entries[i].url) +
            (list.entries[i].everyRun ? "  " + Tr("(every run)") : ""));
    return kExitDone;
}

ExitStatus Remove(const CommandLine& commandLine) {
    const std::string& which = commandLine.notifyArgument;
    if (which == "all") {
        // A damaged list goes too: that is how a person gets rid of it.
        if (const std::string problem = StoreChannelList({}); !problem.empty())
            return Fail(Tr("the channel list cannot be removed: {1}", problem), kExitDailySetUp);
        Out(Tr("Removed every push channel."));
        return kExitDone;
    }
    ChannelList list = LoadChannelList();
    if (!list.problem.empty())
        return Fail(list.problem, kExitChannel);
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), n);
    if (ec != std::errc() || end != which.data() + which.size() || n < 1 || n > list.entries.size())
        return Fail(Tr("no channel {1}: the list has {2} (qelvo --notify list)", which,
                       std::to_string(list.entries.size())),
                    kExitChannel);
    const std::string masked = MaskedUrl(list.entries[n - 1].url);
    list.entries.erase(list.entries.begin() + static_cast<std::ptrdiff_t>(n - 1));
    if (const std::string problem = StoreChannelList(list.entries); !problem.empty())
        return Fail(Tr("the channel list cannot be kept: {1}", problem), kExitDailySetUp);
    Out(Tr("Removed channel {1}: {2}.", which, masked));
    return kExitDone;
}

ExitStatus Test() {
    const ChannelList list = LoadChannelList();
    if (!list.problem.empty())
        return Fail(list.problem, kExitChannel);
    if (list.entries.empty()) {
        Out(Tr("No push channels; add one with qelvo --notify add URL."));
        return kExitDone;
    }
    const std::vector<PushResult> results = SendTestMessage(list.entries);
    bool allOk = true;
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        Out(std::to_string(i + 1) + "  " + MaskedUrl(list.entries[i].url) + "  " +
            PushResultWords(results[i]));
        allOk = allOk && results[i].ok;
    }
    return allOk ? kExitDone : kExitPushFailed;
}

}  // namespace

ExitStatus RunNotify(const CommandLine& commandLine) {
    using Action = CommandLine::NotifyAction;
    switch (commandLine.notify) {
        case Action::kAdd:
            return Add(commandLine);
        case Action::kList:
            return List();
        case Action::kRemove:
            return Remove(commandLine);
        case Action::kTest:
            return Test();
    }
    return kExitUsage;
}

std::vector<std::string> ChannelStatusLines() {
    const ChannelList list = LoadChannelList();
    if (!list.problem.empty())
        return {StatusLabel(Tr("Channels:")) + list.problem};
    if (list.entries.empty())
        return {};
    std::vector<std::string> lines{StatusLabel(Tr("Channels:")) + Tr("kept in {1}", list.place)};
    const std::vector<ChannelSent> sent = LastSent();
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        const std::string masked = MaskedUrl(list.entries[i].url);
        std::string line = "  " + std::to_string(i + 1) + "  " + masked +
                           (list.entries[i].everyRun ? "  " + Tr("(every run)") : "");
        for (const ChannelSent& s : sent)
            if (s.index == i + 1 && s.masked == masked) {
                line += "  " + Tr("last: {1} {2}, {3}",
                                  LocalTime(std::chrono::system_clock::from_time_t(
                                      static_cast<std::time_t>(s.when))),
                                  s.what, PushResultWords(s.result));
                break;
            }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qelvo::app
