#pragma once
// What a Window is made of: its controls and their places, written once as data (Window.h).
// Texts and names are GBK bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace qelvo::platform::window {

/// A check box changes only through SetChecked: a click (or Space) runs its click handler,
/// which decides.
enum class ControlKind { kLabel, kEditBox, kButton, kHyperlink, kCheckBox };
enum class Border { kNone, kSingle, kSunken };

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0;
};

/// One control; places are in pixels inside the window's client area.
struct ControlLayout {
    ControlKind kind = ControlKind::kLabel;
    std::string name;  ///< GBK; the control's object name
    int left = 0, top = 0, width = 0, height = 0;
    std::string text;  ///< GBK; initial text (the caption of labels, buttons and links)
    // Edit boxes only. A multi-line box wraps long lines and inserts a line break on Enter.
    bool multiLine = false;
    bool verticalScrollBar = false;  ///< shown at all times; never a horizontal one
    Border border = Border::kSunken;
    Color textColor{0, 0, 0};  ///< on a white background
    bool readOnly = false;
    // Single-line edit boxes only: at most this many characters (0 = no limit), digits only.
    int maxLength = 0;
    bool digitsOnly = false;
};

struct WindowLayout {
    std::string title;                      ///< GBK
    int clientWidth = 0, clientHeight = 0;  ///< fixed: the window cannot be resized or maximized
    bool closeOnEscape = false;             ///< Esc anywhere in the window destroys it
    /// A button whose click destroys the window, like the close box; "" = none.
    std::string exitButton;
    std::vector<ControlLayout> controls;
    /// A button that Enter clicks wherever the focus is (a dialog's OK), but in a box that takes
    /// Enter as text; "" = none, and Enter then presses no button.
    std::string defaultButton = {};
    /// A control that the window's system menu offers too, with the control's text and "…",
    /// choosing it as a click; "" = none. Only where the platform has such a menu (Win32).
    std::string systemMenuControl = {};
};

}  // namespace qelvo::platform::window
