#!/usr/bin/env bash
# Sets up the Wine prefix in $WINEPREFIX for pictures of the program through X (once; later
# runs find it ready): the dialog and caption fonts mapped to a Chinese face the system has
# (fonts-wqy-microhei), else every Chinese character is a box; Marlett (fonts-wine) for the
# caption buttons; Wine draws the frame itself, as no window manager runs.
set -euo pipefail
[ -f "$WINEPREFIX/.qelvo-x11-ready" ] && exit 0
wine=/usr/lib/wine/wine64
"$wine" wineboot.exe --init >/dev/null 2>&1
substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "MS Sans Serif" "Microsoft Sans Serif" \
    "Segoe UI" "SimSun"; do
    "$wine" reg.exe add "$substitutes" /v "$face" /d "WenQuanYi Micro Hei" /f >/dev/null
done
"$wine" reg.exe add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
/usr/lib/wine/wineserver -w
touch "$WINEPREFIX/.qelvo-x11-ready"
