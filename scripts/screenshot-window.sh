#!/usr/bin/env bash
# Starts Quenfrel.exe under Wine in a virtual X display and saves a picture of
# its main window: scripts/screenshot-window.sh [Quenfrel.exe] [output.png]
# Needs wine, xvfb-run and ImageMagick's import (./test installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
exe="${1:-build/windows/ui/Quenfrel.exe}"
out="${2:-docs/main-window.png}"
[ -f "$exe" ] || { echo "no $exe: build the windows preset first" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
export WINEDEBUG=-all
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX="$(mktemp -d)"
    export WINEPREFIX
    trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
    wine wineboot -i >/dev/null 2>&1 || true
fi
out_abs="$(realpath -m "$out")"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    wine "$1" >/dev/null 2>&1 &
    program=$!
    for _ in $(seq 1 60); do
        sleep 0.5
        id=$(xwininfo -root -tree 2>/dev/null | grep "\"Quenfrel\"" | head -1 | awk "{print \$1}") || true
        [ -n "$id" ] && break
    done
    sleep 1.5
    if [ -n "${id:-}" ]; then import -window "$id" "$2"; else import -window root "$2"; fi
    kill "$program" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
' _ "$exe" "$out_abs"
echo "saved $out"
