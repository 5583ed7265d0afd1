#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine on the current display.
# Without a display (DISPLAY unset) it shows the window in a virtual display
# and saves its pictures in out/window-pictures/ instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages cmake g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 googletest \
    nlohmann-json3-dev libstb-dev
cmake --preset windows >/dev/null
cmake --build --preset windows --target Quenfrel
if [ -z "${DISPLAY:-}" ]; then
    # No display to show it on: show it in a virtual one and keep its pictures.
    echo "No display: showing Quenfrel.exe in a virtual display instead."
    cmake --build --preset windows --target quenfrel_window_tests
    scripts/screenshot-window.sh out/window-pictures
    exit 0
fi
WINEDEBUG=-all exec wine out/windows/ui/Quenfrel.exe
