#pragma once
// The window the window-layer tests build: one control of each kind, an exit button, Esc
// closing it.

#include "platform/window/Window.h"
#include "tests/platform/window/TestText.h"

namespace qelvo::platform::window {

inline WindowLayout SampleLayout() {
    return {
        .title = Gbk(u8"样例【窗口】"),
        .clientWidth = 300,
        .clientHeight = 200,
        .closeOnEscape = true,
        .exitButton = "quit",
        .controls =
            {
                {ControlKind::kLabel, Gbk(u8"标签1"), 8, 8, 80, 24, Gbk(u8"账号：")},
                {.kind = ControlKind::kEditBox,
                 .name = Gbk(u8"输入"),
                 .left = 90,
                 .top = 8,
                 .width = 200,
                 .height = 48,
                 .text = {},
                 .multiLine = true},
                {.kind = ControlKind::kEditBox,
                 .name = "log",
                 .left = 4,
                 .top = 60,
                 .width = 290,
                 .height = 80,
                 .text = {},
                 .multiLine = true,
                 .verticalScrollBar = true,
                 .border = Border::kSingle,
                 .textColor = {128, 128, 128}},
                {ControlKind::kButton, "ok", 10, 150, 80, 24, Gbk(u8"检测")},
                {ControlKind::kHyperlink, "link", 100, 150, 150, 24, "Forum  host"},
                {ControlKind::kButton, "quit", 200, 170, 80, 24, Gbk(u8"退出")},
            },
    };
}

}  // namespace qelvo::platform::window
