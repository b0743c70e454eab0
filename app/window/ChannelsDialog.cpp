#include "app/window/ChannelsDialog.h"

#include <charconv>

#include "app/notify/Notify.h"
#include "app/run/Language.h"
#include "app/window/ControlText.h"
#include "platform/window/Window.h"
#include "text/ConvertCharset.h"
#include "text/Text.h"

namespace qelvo::app {

namespace pw = platform::window;

namespace {

std::string Trimmed(std::string_view s) {
    const std::size_t begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    return std::string(s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1));
}

// One control a line: the formatter would spread the numbers one a line.
// clang-format off
pw::WindowLayout Layout() {
    using pw::Border;
    using pw::ControlKind;
    namespace c = channelControls;
    return {
        .title = Gbk(u8"推送渠道"),
        .clientWidth = 320,
        .clientHeight = 324,
        .closeOnEscape = true,
        .exitButton = Gbk(c::kClose),
        .controls = {
            {.kind = ControlKind::kLabel, .name = "list",
             .left = 12, .top = 12, .width = 296, .height = 20, .text = Gbk(u8"推送渠道（密钥已隐藏）：")},
            {.kind = ControlKind::kEditBox, .name = Gbk(c::kList),
             .left = 12, .top = 32, .width = 296, .height = 80, .text = {},
             .multiLine = true, .verticalScrollBar = true, .border = Border::kSunken,
             .textColor = {64, 64, 64}, .readOnly = true},
            {.kind = ControlKind::kLabel, .name = "paste",
             .left = 12, .top = 120, .width = 296, .height = 20, .text = Gbk(u8"粘贴渠道 URL：")},
            {.kind = ControlKind::kEditBox, .name = Gbk(c::kUrl),
             .left = 12, .top = 140, .width = 220, .height = 24, .text = {}, .maxLength = 8192},
            {.kind = ControlKind::kButton, .name = Gbk(c::kAdd),
             .left = 240, .top = 140, .width = 68, .height = 24, .text = Gbk(u8"添加")},
            {.kind = ControlKind::kLabel, .name = "number",
             .left = 12, .top = 176, .width = 40, .height = 22, .text = Gbk(u8"编号：")},
            {.kind = ControlKind::kEditBox, .name = Gbk(c::kNumber),
             .left = 52, .top = 172, .width = 40, .height = 24, .text = {},
             .maxLength = 3, .digitsOnly = true},
            {.kind = ControlKind::kButton, .name = Gbk(c::kRemove),
             .left = 100, .top = 172, .width = 68, .height = 24, .text = Gbk(u8"删除")},
            {.kind = ControlKind::kButton, .name = Gbk(c::kTest),
             .left = 240, .top = 172, .width = 68, .height = 24, .text = Gbk(u8"测试")},
            {.kind = ControlKind::kLabel, .name = "result",
             .left = 12, .top = 206, .width = 296, .height = 20, .text = Gbk(u8"结果：")},
            {.kind = ControlKind::kEditBox, .name = Gbk(c::kResult),
             .left = 12, .top = 226, .width = 296, .height = 56, .text = {},
             .multiLine = true, .verticalScrollBar = true, .border = Border::kSunken,
             .textColor = {64, 64, 64}, .readOnly = true},
            {.kind = ControlKind::kButton, .name = Gbk(c::kClose),
             .left = 232, .top = 290, .width = 76, .height = 24, .text = Gbk(u8"关闭")},
        },
        .defaultButton = Gbk(c::kAdd),
    };
}
// clang-format on

class Dialog {
  public:
    Dialog() : window_(Layout()) {
        namespace c = channelControls;
        window_.SetCreatedHandler([this] { ShowList(); });
        window_.SetClickHandler(Gbk(c::kAdd), [this] { Add(); });
        window_.SetClickHandler(Gbk(c::kRemove), [this] { Remove(); });
        window_.SetClickHandler(Gbk(c::kTest), [this] { Test(); });
    }

    void Run(pw::Window& owner) { window_.RunModal(owner); }

  private:
    void Say(const std::string& utf8) {
        window_.SetText(Gbk(channelControls::kResult), GbkOf(utf8));
    }

    // The list as kept now, masked as `qelvo --notify list` shows it; its problem when it
    // cannot be read.
    ChannelList ShowList() {
        ChannelList list = LoadChannelList();
        std::string lines;
        for (std::size_t i = 0; i < list.entries.size(); ++i)
            lines += std::to_string(i + 1) + "  " + MaskedUrl(list.entries[i].url) +
                     (list.entries[i].everyRun ? "  " + Tr("(every run)") : "") + "\n";
        if (list.entries.empty())
            lines = list.problem.empty() ? U8(u8"没有推送渠道。") : list.problem;
        window_.SetText(Gbk(channelControls::kList), GbkOf(lines));
        return list;
    }

    static std::string U8(std::u8string_view s) { return {s.begin(), s.end()}; }

    void Add() {
        namespace c = channelControls;
        // A URL is ASCII: its GBK bytes are the URL.
        // The box holds GBK; the forms and the list are UTF-8.
        const std::string url = Trimmed(Utf8FromGbk(Text(window_.ReadText(Gbk(c::kUrl)))).str());
        if (const ChannelCheck check = ParseChannelUrl(url); !check.channel) {
            Say(check.problem);
            return;
        }
        ChannelList list = LoadChannelList();
        if (!list.problem.empty()) {
            Say(list.problem);
            return;
        }
        list.entries.push_back({.url = url, .everyRun = false});
        if (const std::string problem = StoreChannelList(list.entries); !problem.empty()) {
            Say(Tr("the channel list cannot be kept: {1}", problem));
            return;
        }
        // Once kept, the URL is shown only masked.
        window_.SetText(Gbk(c::kUrl), {});
        ShowList();
        Say(Tr("Added channel {1}: {2}, kept in {3}.", std::to_string(list.entries.size()),
               MaskedUrl(url), list.place));
    }

    void Remove() {
        namespace c = channelControls;
        ChannelList list = LoadChannelList();
        if (!list.problem.empty()) {
            Say(list.problem);
            return;
        }
        const std::string which = window_.ReadText(Gbk(c::kNumber));
        if (which.empty()) {
            Say(U8(u8"请先填写要删除的渠道编号。"));
            return;
        }
        std::size_t n = 0;
        const auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), n);
        if (ec != std::errc() || end != which.data() + which.size() || n < 1 ||
            n > list.entries.size()) {
            Say(Tr("no channel {1}: the list has {2} (qelvo --notify list)", which,
                   std::to_string(list.entries.size())));
            return;
        }
        const std::string masked = MaskedUrl(list.entries[n - 1].url);
        list.entries.erase(list.entries.begin() + static_cast<std::ptrdiff_t>(n - 1));
        if (const std::string problem = StoreChannelList(list.entries); !problem.empty()) {
            Say(Tr("the channel list cannot be kept: {1}", problem));
            return;
        }
        window_.SetText(Gbk(c::kNumber), {});
        ShowList();
        Say(Tr("Removed channel {1}: {2}.", which, masked));
    }

    // The sending runs on a worker while the dialog stays live; a close meanwhile waits for
    // it no longer than the channels' own bound.
    void Test() {
        const ChannelList list = ShowList();
        if (!list.problem.empty()) {
            Say(list.problem);
            return;
        }
        if (list.entries.empty()) {
            Say(U8(u8"没有推送渠道。"));
            return;
        }
        Say(U8(u8"正在发送测试消息……"));
        std::vector<PushResult> results;
        window_.RunHoldingInput([&] { results = SendTestMessage(list.entries); }, [] {});
        if (!window_.Exists())
            return;
        std::string lines;
        for (std::size_t i = 0; i < list.entries.size(); ++i)
            lines += std::to_string(i + 1) + "  " + MaskedUrl(list.entries[i].url) + "  " +
                     PushResultWords(results[i]) + "\n";
        Say(lines);
    }

    pw::Window window_;
};

}  // namespace

void RunChannelsDialog(pw::Window& owner) {
    Dialog dialog;
    dialog.Run(owner);
}

}  // namespace qelvo::app
