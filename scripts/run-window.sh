#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine on the current display.
# Without a display (DISPLAY unset) it shows the window in a virtual display
# and saves its pictures in out/window-pictures/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages cmake g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 fonts-wine \
    googletest nlohmann-json3-dev dpkg-dev libz-mingw-w64-dev
cmake --preset windows >/dev/null
cmake --build --preset windows ${QUENFREL_JOBS:+-j"$QUENFREL_JOBS"} --target Quenfrel
if [ -z "${DISPLAY:-}" ]; then
    # No display to show it on: show it in a virtual one and keep its pictures.
    echo "No display: showing Quenfrel.exe in a virtual display instead."
    cmake --build --preset windows ${QUENFREL_JOBS:+-j"$QUENFREL_JOBS"} --target quenfrel_window_tests
    scripts/screenshot-window.sh out/window-pictures
    exit 0
fi
# The project's own Wine prefix (or the one WINEPREFIX names), with Wine's fonts in it.
. scripts/wine-prefix.sh
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/out/wine-prefix}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making a Wine prefix in $WINEPREFIX"
    wine wineboot -i >/dev/null 2>&1 || true
fi
install_wine_fonts
exec wine out/windows/ui/Quenfrel.exe
