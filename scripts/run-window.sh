#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine on the current display.
# Needs a display (DISPLAY set); without one, scripts/screenshot-window.sh shows
# the window in a virtual display and saves its picture instead.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages cmake g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 googletest
cmake --preset windows >/dev/null
cmake --build --preset windows --target Quenfrel
if [ -z "${DISPLAY:-}" ]; then
    echo "No display: Quenfrel.exe is built at build/windows/ui/Quenfrel.exe." >&2
    echo "scripts/screenshot-window.sh shows it in a virtual display and saves docs/main-window.png." >&2
    exit 1
fi
WINEDEBUG=-all exec wine build/windows/ui/Quenfrel.exe
