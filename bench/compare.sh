#!/usr/bin/env bash
# Times `quenfrel build` against reading the same frames (`cat`) and against
# ImageMagick decoding them, side by side with hyperfine, and prints the ratios
# with their goals; then the peak memory of a project ten times larger; then,
# when Wine, xvfb-run and the mingw-w64 cross compiler are at hand, the window's
# encoding of the same frames under Wine beside the core's native encoding.
#
#   bench/compare.sh [BUILD_DIR]     (default out/bench, the bench preset, built here if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages build-essential cmake imagemagick hyperfine time python3 eatmydata libbenchmark-dev

root=$(pwd)
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
build=${1:-out/bench}
if [ ! -x "$build/cli/quenfrel" ] || [ ! -x "$build/bench/quenfrel_core_encode_time" ]; then
    if [ $# -eq 0 ]; then
        cmake --preset bench >/dev/null
        cmake --build --preset bench -j"$jobs" --target quenfrel quenfrel_core_encode_time >/dev/null
    else
        cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENFREL_TESTS=OFF -DQUENFREL_BENCH=ON >/dev/null
        cmake --build "$build" -j"$jobs" --target quenfrel quenfrel_core_encode_time >/dev/null
    fi
fi
quenfrel=$(realpath "$build/cli/quenfrel")
core_time=$(realpath "$build/bench/quenfrel_core_encode_time")
windows_build=$(realpath -m "$build-windows")

# 200 frames of 200 × 200 pixels, 24 bits: a disc of many colours on white.
work=$(realpath -m "$build/compare")
frames=$work/frames
mkdir -p "$frames"
if [ "$(ls "$frames" | wc -l)" -ne 200 ]; then
    echo "Generating 200 frames in $frames ..."
    for i in $(seq -w 1 200); do
        convert -size 200x200 xc:white \( -seed "$((10#$i))" -size 200x200 plasma:fractal \) \
            \( -size 200x200 xc:black -fill white -draw "circle 100,100 100,10" \) \
            -composite -type TrueColor "BMP3:$frames/f$i.bmp" &
        (( 10#$i % 8 == 0 )) && wait
    done
    wait
fi
cd "$work"
files=(frames/*.bmp)

one=(--anim all:1 "${files[@]}")
twenty=()
for a in $(seq 0 19); do twenty+=(--anim "a$a:$a" "${files[@]:$((a * 10)):10}"); done
# Ten times the frames in ten times the animations: 200 animations of 10 frames.
large=()
for a in $(seq 0 199); do large+=(--anim "a$a:$a" "${files[@]:$(((a % 20) * 10)):10}"); done
printf '%s\n' "${one[@]}" >one.args
printf '%s\n' "${twenty[@]}" >twenty.args

hyperfine --warmup 3 --min-runs 20 --export-json times.json -N \
    -n cat "cat ${files[*]}" \
    -n imagemagick "convert ${files[*]} rgb:/dev/null" \
    -n build-1 "$quenfrel build -o out1.uop ${one[*]}" \
    -n build-20 "$quenfrel build -o out20.uop ${twenty[*]}" \
    -n build-1-unsynced "eatmydata $quenfrel build -o out1.uop ${one[*]}" >hyperfine.txt 2>&1 ||
    { cat hyperfine.txt; exit 1; }

peak() {  # peak resident memory in kB of `quenfrel build ARGS...`, median of 7 runs
    for _ in 1 2 3 4 5 6 7; do
        /usr/bin/time -v "$quenfrel" build -o peak.uop "$@" 2>&1 >/dev/null |
            awk -F': ' '/Maximum resident set size/ {print $2}'
    done | sort -n | sed -n 4p
}
peak20=$(peak "${twenty[@]}")
peak200=$(peak "${large[@]}")

python3 - "$peak20" "$peak200" <<'PY'
import json, os, sys
runs = {r["command"]: r for r in json.load(open("times.json"))["results"]}
ms = lambda name: runs[name]["mean"] * 1000
print(f"cores: {os.cpu_count()}")
for name in ("cat", "imagemagick", "build-1", "build-20", "build-1-unsynced"):
    r = runs[name]
    print(f"  {name:12} {r['mean']*1000:8.1f} ms ± {r['stddev']*1000:.1f}")
def ratio(label, value, goal, smaller=True):
    met = value <= goal if smaller else value >= goal
    print(f"  {label:44} {value:6.2f}  (goal <= {goal:g}: {'met' if met else 'MISSED'})")
for build in ("build-1", "build-20"):
    ratio(f"{build} / cat", ms(build) / ms("cat"), 2)
    ratio(f"{build} / imagemagick", ms(build) / ms("imagemagick"), 1 / 3)
# What the flush to disk before the rename costs (eatmydata makes fsync a no-op).
print(f"  {'build-1 / cat without the flush to disk':44} {ms('build-1-unsynced') / ms('cat'):6.2f}  (for comparison)")
p20, p200 = int(sys.argv[1]), int(sys.argv[2])
growth = (p200 - p20) / p20 * 100
print(f"  peak memory (median of 7), 20 animations x 10 frames: {p20} kB; 200 x 10: {p200} kB")
print(f"  {'peak memory growth for 10x the project':44} {growth:5.1f} % (goal < 10 %: {'met' if growth < 10 else 'MISSED'})")
PY

# The window's EncodeFrame under Wine (device contexts, bulk read) against the
# core's native encoding of the same files; goal: at most 2 x per pixel.
if ! command -v wine >/dev/null || ! command -v xvfb-run >/dev/null ||
    ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "  window encoding under Wine: skipped (needs wine, xvfb-run and g++-mingw-w64-x86-64)"
    exit 0
fi
cmake -S "$root" -B "$windows_build" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUENFREL_TESTS=OFF >/dev/null
cmake --build "$windows_build" -j"$jobs" --target quenfrel_window_bench >/dev/null
"$core_time" "${files[@]}" >core.txt
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    . "$1/scripts/wine-prefix.sh"
    new_wine_prefix >/dev/null
    wine "$2" "${@:3}"
    result=$?
    drop_wine_prefix
    exit $result' _ "$root" "$windows_build/bench/quenfrel_window_bench.exe" "${files[@]}" \
    >window.txt 2>&1 || { cat window.txt; exit 1; }
sed -n '/ns\/pixel/s/^/  /p' core.txt window.txt
awk 'FILENAME == "core.txt" && /^core EncodeFramePixels/ {core = $3} /^window EncodeFrame/ {window = $3}
     END {ratio = window / core
          printf "  %-44s %6.2f  (goal <= 2: %s)\n", "window EncodeFrame under Wine / core natively",
                 ratio, ratio <= 2 ? "met" : "MISSED"}' core.txt window.txt
