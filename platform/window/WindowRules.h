#pragma once
// The rules every back-end of this layer follows, written once so that the Qt and the Win32
// window behave alike: when input is held during a request, how line breaks reach an edit box,
// when a window counts as closed, which addresses go to the browser, and how the layout scales.

#include <string>
#include <string_view>

namespace qelvo::platform::window {

/// A window's life: made by Create, ended by Destroy (or the close box, Esc, the exit button).
enum class Lifetime { kNotCreated, kOpen, kDestroyed };

/// Open: controls may be read and written.
[[nodiscard]] constexpr bool IsOpen(Lifetime life) {
    return life == Lifetime::kOpen;
}
/// Closed: it was created and has been destroyed since. A window not yet created is not
/// closed, so work done before Create runs as usual.
[[nodiscard]] constexpr bool IsClosed(Lifetime life) {
    return life == Lifetime::kDestroyed;
}

/// One input event that reaches the window while Window::RunHoldingInput runs.
struct InputEvent {
    bool escapeKey = false;     ///< Esc pressed or released
    bool onExitButton = false;  ///< aimed at the layout's exit button
    bool onFrame = false;       ///< the caption, the close box, the system menu, Alt+F4
};

/// Whether the event acts at once during a request: the ways out of the window do (the frame,
/// the exit button, Esc when Esc closes the window); everything else is held and acts, in
/// order, after the request.
[[nodiscard]] constexpr bool ActsDuringRequest(const InputEvent& input, bool closeOnEscape) {
    return input.onFrame || input.onExitButton || (closeOnEscape && input.escapeKey);
}

/// `text` with every line break (CR LF, a lone CR, a lone LF) written as `lineBreak`; nothing
/// else changes. GBK-safe: neither CR nor LF is ever the second byte of a GBK character.
[[nodiscard]] std::string WithLineBreaks(std::string_view text, std::string_view lineBreak);

/// Whether `address` may be handed to the browser: http:// or https:// (any case), a host of
/// at least one character, no blank or control character anywhere and every "%" followed by
/// two hexadecimal digits. Anything else (a file
/// name, a command, another scheme) is dropped: the system's "open" would run it.
[[nodiscard]] bool IsBrowserAddress(std::string_view address);

/// A layout length in pixels of a screen with `dpi` dots per inch (the layout is for 96),
/// rounded to the nearest pixel.
[[nodiscard]] constexpr int ScaleToDpi(int pixels, int dpi) {
    const long long scaled = static_cast<long long>(pixels) * dpi;
    return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96));
}

}  // namespace qelvo::platform::window
