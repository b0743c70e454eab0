#pragma once
// The hands and eyes of the window tests and the app tests: finds a control of the shown
// window by its name and acts on it as a user would, over whichever back-end the build has
// (DriverQt.cpp, DriverWin32.cpp), so one test source checks both. Names and texts are UTF-8;
// every call runs on the window thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::platform::window::driver {

struct Place {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Place&) const = default;
};

enum class Kind { kNone, kLabel, kEditBox, kButton, kHyperlink, kCheckBox };

/// The kind of the named control of the shown window (the newest, when none is shown);
/// kNone when there is no such control.
[[nodiscard]] Kind KindOf(std::u8string_view name);
/// Its place inside the client area.
[[nodiscard]] Place PlaceOf(std::u8string_view name);
/// Its text, line breaks as "\n".
[[nodiscard]] std::string TextOf(std::u8string_view name);
/// Whether an edit box shows a vertical scroll bar, and whether it is at its end.
[[nodiscard]] bool HasVerticalScrollBar(std::u8string_view name);
[[nodiscard]] bool ScrolledToEnd(std::u8string_view name);
/// Whether an edit box's caret is after its last character.
[[nodiscard]] bool CaretAtEnd(std::u8string_view name);

/// Whether a check box is ticked, and whether a control takes input.
[[nodiscard]] bool Checked(std::u8string_view name);
[[nodiscard]] bool Enabled(std::u8string_view name);
/// How a control is marked as needing the person (Window::SetAlert).
struct Alert {
    bool red = false;  ///< its text is drawn red
    std::string tip;   ///< UTF-8; what shows when the pointer rests on it
};
[[nodiscard]] Alert AlertOf(std::u8string_view name);

/// Whether the control has the keyboard focus.
[[nodiscard]] bool HasFocus(std::u8string_view name);
/// The items of the shown window's system menu (UTF-8; separators left out); empty where the
/// platform has none. ChooseFromSystemMenu picks one by its text, as a user would.
[[nodiscard]] std::vector<std::string> SystemMenu();
void ChooseFromSystemMenu(std::string_view utf8);

/// The shown window: its title, its client area's size, and its frame.
struct Frame {
    std::string title;
    int clientWidth = 0, clientHeight = 0;
    bool resizable = false, minimizeBox = false, maximizeBox = false;
    int offCentre = 0;  ///< pixels between the frame's centre and the screen's work area's
};
/// False when no window of ours is shown. A dialog shown over it does not count.
[[nodiscard]] bool Shown(Frame* frame = nullptr);
/// The dialog shown over the program's window; `offCentre` is measured from the owner's
/// centre, `minimizeBox` is whether it has one. False when none is shown.
[[nodiscard]] bool DialogShown(Frame* frame = nullptr);

/// Input, each handled before the call returns (unless a request holds it), and none reaching
/// a window that a dialog makes inert, as the window system has it.
void Click(std::u8string_view name);        ///< left button pressed and released on it
void PressRight(std::u8string_view name);   ///< right button pressed and released
void PressEscape(std::u8string_view name);  ///< Esc with the focus in the control
void PressEnter(std::u8string_view name);   ///< Enter with the focus in the control
void PressSpace(std::u8string_view name);   ///< Space with the focus in the control
void Type(std::u8string_view name, std::string_view utf8);     ///< focus to it, typed at its end
void SetText(std::u8string_view name, std::string_view utf8);  ///< the whole text replaced
void CloseBox();                                               ///< the shown window's close box

/// The message box shown now, and its dismissal with OK; all empty when none is shown.
struct MessageBoxSeen {
    std::string caption, text;  ///< UTF-8
    int buttons = 0;
    bool okButton = false, icon = false, owned = false;
    bool blocksTheProgram = false;  ///< the program's other windows take no input meanwhile
};
MessageBoxSeen DismissMessageBox();

/// The CPU time the calling thread has used, in seconds.
[[nodiscard]] double ThreadCpuSeconds();

/// Runs `action` on the window thread after `ms` milliseconds, inside whatever event loop
/// runs then. Returns an id for Cancel.
int After(int ms, std::function<void()> action);
/// Drops a pending After; false when it has run already.
bool Cancel(int id);

}  // namespace qelvo::platform::window::driver
