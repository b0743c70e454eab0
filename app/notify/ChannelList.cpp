// The channel list file (protected, ChannelStore.h) and the record of what was last sent
// through each channel (the state folder, no key in it).

#include <charconv>

#include "app/notify/ChannelForms.h"
#include "app/run/Language.h"
#include "platform/files/ChannelStore.h"
#include "platform/files/PrivateFiles.h"

namespace qelvo::app {

namespace {

namespace files = platform::files;

constexpr std::string_view kListHeader = "qelvo-channels 1";
constexpr std::string_view kEveryRun = "every-run";
constexpr std::string_view kNotices = "notices";
constexpr std::string_view kSentHeader = "qelvo-channels-sent 2";
constexpr std::size_t kMaxSentBytes = 64 * 1024;

std::vector<std::string_view> Lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    return lines;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t end = std::min(line.find('\t', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

std::string SentPlace() {
    const std::string folder = files::StateFolder();
    return folder.empty() ? folder : folder + "/channels-sent";
}

}  // namespace

std::string ChannelBytes(const std::vector<ChannelEntry>& entries) {
    std::string bytes = std::string(kListHeader) + "\n";
    for (const ChannelEntry& e : entries)
        bytes += std::string(e.everyRun ? kEveryRun : kNotices) + "\t" + e.url + "\n";
    return bytes;
}

ChannelList ParseChannelBytes(std::string_view bytes, std::string_view place) {
    ChannelList list;
    list.place = std::string(place);
    const auto damaged = [&list] {
        list.entries.clear();
        list.problem =
            Tr("The list of notice channels ({1}) is damaged or not this program's: "
               "remove it with qelvo --notify remove all and add the channels again.",
               list.place);
        return list;
    };
    const std::vector<std::string_view> lines = Lines(bytes);
    if (lines.empty() || lines.front() != kListHeader || !bytes.ends_with('\n'))
        return damaged();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = Fields(lines[i]);
        if (f.size() != 2 || (f[0] != kEveryRun && f[0] != kNotices) ||
            !ParseChannelUrl(f[1]).channel)
            return damaged();
        list.entries.push_back({.url = std::string(f[1]), .everyRun = f[0] == kEveryRun});
    }
    return list;
}

ChannelList LoadChannelList() {
    const files::Content content = files::LoadProtected(files::kChannelFile);
    const std::string place = files::ProtectedPlace(files::kChannelFile);
    if (content.done.missing)
        return {.entries = {}, .problem = {}, .place = place};
    if (!content.done.ok)
        return {.entries = {}, .problem = content.done.problem, .place = place};
    return ParseChannelBytes(content.bytes, place);
}

std::string StoreChannelList(const std::vector<ChannelEntry>& entries) {
    const files::Done done =
        entries.empty() ? files::RemoveProtected(files::kChannelFile)
                        : files::StoreProtected(files::kChannelFile, ChannelBytes(entries));
    return done.ok ? std::string() : done.problem;
}

void RecordSent(const std::vector<ChannelSent>& sent) {
    // Newest first by channel: what this sending said replaces what was said before.
    std::vector<ChannelSent> all = sent;
    for (const ChannelSent& old : LastSent()) {
        if (std::none_of(all.begin(), all.end(), [&old](const ChannelSent& s) {
                return s.index == old.index && s.masked == old.masked;
            }))
            all.push_back(old);
    }
    if (all.size() > 50)
        all.resize(50);
    std::string bytes = std::string(kSentHeader) + "\n";
    for (const ChannelSent& s : all)
        bytes += std::to_string(s.index) + "\t" + OneLine(s.masked, 200) + "\t" +
                 std::to_string(s.when) + "\t" + OneLine(s.what, 40) + "\t" +
                 (s.result.ok ? "ok" : "failed") + "\t" + OneLine(s.result.code, 40) + "\t" +
                 OneLine(s.result.message, 240) + "\n";
    const std::string place = SentPlace();
    if (place.empty() || !files::MakePrivateFolder(files::StateFolder()).ok)
        return;
    (void)files::ReplaceContent(place, bytes);
}

std::vector<ChannelSent> LastSent() {
    const std::string place = SentPlace();
    if (place.empty())
        return {};
    const files::Content content = files::ReadOwnFile(place, kMaxSentBytes);
    std::vector<ChannelSent> sent;
    const std::vector<std::string_view> lines = Lines(content.bytes);
    if (!content.done.ok || lines.empty() || lines.front() != kSentHeader)
        return {};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = Fields(lines[i]);
        ChannelSent s;
        if (f.size() != 7 ||
            std::from_chars(f[0].data(), f[0].data() + f[0].size(), s.index).ec != std::errc() ||
            std::from_chars(f[2].data(), f[2].data() + f[2].size(), s.when).ec != std::errc())
            continue;  // a line of a crash, or not ours: what it said is lost, nothing more
        s.masked = std::string(f[1]);
        s.what = std::string(f[3]);
        s.result = {.ok = f[4] == "ok", .code = std::string(f[5]), .message = std::string(f[6])};
        sent.push_back(std::move(s));
    }
    return sent;
}

}  // namespace qelvo::app
