#!/usr/bin/env bash
# Saves pictures of the main window for the README, from the Windows build run
# under Wine in a virtual X display:
#   docs/main-window.png        Quenfrel.exe right after start
#   docs/main-window-frame.png  the window with an animation and a frame added
#                               through its dialogs (the window tests' scene)
# Usage: scripts/screenshot-window.sh [output folder]   (build the windows preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages wine wine64 fonts-wine xvfb xauth x11-utils imagemagick
out="$(realpath -m "${1:-docs}")"
mkdir -p "$out"
program=out/windows/ui/Quenfrel.exe
tests=out/windows/tests/windows/quenfrel_window_tests.exe
for f in "$program" "$tests"; do
    [ -f "$f" ] || { echo "no $f: run 'cmake --preset windows && cmake --build --preset windows'" >&2; exit 1; }
done

xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    . scripts/wine-prefix.sh
    new_wine_prefix >/dev/null
    trap drop_wine_prefix EXIT
    # shoot NAME FILE COMMAND...: starts the command, waits for the window, saves it.
    shoot() {
        local name=$1 file=$2
        shift 2
        "$@" >/dev/null 2>&1 &
        local started=$! id=""
        for _ in $(seq 1 60); do
            sleep 0.5
            id=$(xwininfo -root -tree | grep "\"$name\"" | head -1 | awk "{print \$1}") || true
            [ -n "$id" ] && break
        done
        [ -n "$id" ] || { echo "no window \"$name\" appeared" >&2; return 1; }
        sleep 2
        import -window "$id" "$file"
        echo "saved $file"
        kill "$started" 2>/dev/null || true
        wait "$started" 2>/dev/null || true
    }
    shoot Quenfrel "$1/main-window.png" wine "$2"
    QUENFREL_SCENE_SECONDS=8 shoot Quenfrel "$1/main-window-frame.png" \
        wine "$3" --gtest_also_run_disabled_tests --gtest_filter=*ScreenshotScene
' _ "$out" "$program" "$tests"
