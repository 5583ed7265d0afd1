#!/usr/bin/env bash
# Times `quenfrel` against what stands under it, side by side in one run, and
# prints every ratio beside its goal. The frame sets come from
# quenfrel_generate_frames (bench/GenerateFrameSets.cpp): the same bytes on
# every run, a few seconds to write.
#
#   bench/compare.sh [BUILD_DIR] [SECTION...]
#
# BUILD_DIR defaults to out/bench, the bench preset's folder (configured and built here).
# Each section is a function below that prints its own lines through `ratio`;
# with no SECTION named, all of them run in the order of `sections`. To add
# figures, add a function and its name to `sections`.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
install_packages build-essential cmake imagemagick hyperfine time python3 libbenchmark-dev zlib1g-dev strace

root=$(pwd)
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
build=${1:-out/bench}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENFREL_TESTS=OFF -DQUENFREL_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs" --target quenfrel quenfrel_core_encode_time quenfrel_bench \
    quenfrel_generate_frames quenfrel_floor_read quenfrel_floor_write >/dev/null
quenfrel=$(realpath "$build/cli/quenfrel")
core_time=$(realpath "$build/bench/quenfrel_core_encode_time")
floor=$(realpath "$build/bench/quenfrel_floor_read")
floor_write=$(realpath "$build/bench/quenfrel_floor_write")
bench=$(realpath "$build/bench/quenfrel_bench")
generator=$(realpath "$build/bench/quenfrel_generate_frames")
windows_build=$(realpath -m "$build-windows")
threads=8

# The sets, written again whenever the generator is newer than them.
sets=$(realpath -m "$build/compare")
if [ ! -e "$sets/.written" ] || [ "$generator" -nt "$sets/.written" ]; then
    echo "Generating the frame sets in $sets ..."
    rm -rf "$sets"
    "$generator" "$sets"
    touch "$sets/.written"
fi
cd "$sets"

# Builds "without the flush" write their patch into a memory file system, where
# the flush before the rename costs nothing, so that what is left is the build.
unsynced=$(mktemp -d -p /dev/shm quenfrel-bench-XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$unsynced"' EXIT

# ratio LABEL VALUE GOAL [max|min]: one line, the value beside its goal.
ratio() {
    awk -v label="$1" -v value="$2" -v goal="$3" -v kind="${4:-max}" 'BEGIN {
        met = kind == "max" ? value <= goal : value >= goal
        printf "  %-58s %7.2f  (goal %s %g: %s)\n", label, value, kind == "max" ? "<=" : ">=",
               goal, met ? "met" : "MISSED" }'
}
# note LABEL VALUE: a figure shown for comparison, without a goal.
note() { awk -v label="$1" -v value="$2" 'BEGIN { printf "  %-58s %7.2f\n", label, value }'; }
divide() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

# times NAME COMMAND [NAME COMMAND]...: hyperfine over the pairs (its JSON in
# timings/NAME-of-the-first.json); then `field RUN KEY` reads mean, user or system in s.
times() {
    local json=timings/$1.json args=()
    while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
    hyperfine --warmup 2 --min-runs "${min_runs:-10}" --export-json "$json" -N "${args[@]}" \
        >timings/hyperfine.txt 2>&1 || { cat timings/hyperfine.txt; exit 1; }
    last_times=$json
}
field() {
    python3 -c 'import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
print(runs[sys.argv[2]][sys.argv[3]])' "$last_times" "$1" "$2"
}
cpu() { awk -v u="$(field "$1" user)" -v s="$(field "$1" system)" 'BEGIN { print u + s }'; }
show() { printf '    %-18s %8.1f ms (cpu %8.1f ms)\n' "$1" "$(awk -v m="$(field "$1" mean)" 'BEGIN { print m * 1000 }')" "$(awk -v c="$(cpu "$1")" 'BEGIN { print c * 1000 }')"; }

# peak ARGS...: the peak resident memory in kB of `quenfrel ARGS...`, median of 5 runs.
peak() {
    for _ in 1 2 3 4 5; do
        /usr/bin/time -v "$quenfrel" "$@" 2>&1 >/dev/null |
            awk -F': ' '/Maximum resident set size/ {print $2}'
    done | sort -n | sed -n 3p
}

# The game-sized set (10,000 frames, 500 animations) against the floors: the
# reader of its files on as many threads, and the writer of a patch its size;
# and the build's own scaling from 1 thread to 8 and 15.
section_game() {
    echo "game-sized set: 10,000 frames in 500 animations, $(du -sh game | cut -f1)"
    [ -s game.uop ] || "$quenfrel" build -q --threads "$threads" -o game.uop --manifest game.json
    cp game.uop floor-write.uop  # the write floor renames over an existing file, as a build does
    times floor "$floor $threads game.files" \
        floor-write "$floor_write game.uop floor-write.uop" \
        build-8 "$quenfrel build -q --threads $threads -o game.uop --manifest game.json" \
        build-15 "$quenfrel build -q --threads 15 -o game.uop --manifest game.json" \
        build-8-unsynced "$quenfrel build -q --threads $threads -o $unsynced/game.uop --manifest game.json" \
        build-15-unsynced "$quenfrel build -q --threads 15 -o $unsynced/game.uop --manifest game.json" \
        build-1-unsynced "$quenfrel build -q --threads 1 -o $unsynced/game.uop --manifest game.json"
    for run in floor floor-write build-8 build-15 build-8-unsynced build-15-unsynced build-1-unsynced; do
        show "$run"
    done
    ratio "build, $threads threads, flush included / (read floor + write floor)" \
        "$(divide "$(field build-8 mean)" "$(awk -v r="$(field floor mean)" \
            -v w="$(field floor-write mean)" 'BEGIN { print r + w }')")" 1.5
    note "the same / the read floor alone" "$(divide "$(field build-8 mean)" "$(field floor mean)")"
    ratio "build without the flush: 1 thread / $threads threads (speed-up)" \
        "$(divide "$(field build-1-unsynced mean)" "$(field build-8-unsynced mean)")" 5 min
    ratio "build, 15 threads / $threads threads, flush included" \
        "$(divide "$(field build-15 mean)" "$(field build-8 mean)")" 1
    ratio "build without the flush, 15 threads / $threads threads" \
        "$(divide "$(field build-15-unsynced mean)" "$(field build-8-unsynced mean)")" 1
    ratio "build without the flush: cpu with $threads threads / with 1" \
        "$(divide "$(cpu build-8-unsynced)" "$(cpu build-1-unsynced)")" 1.15
    # The calls to the system on the frame files themselves, over every thread,
    # per frame file: each call is traced with the path of its file (-y) and
    # counted when that path is a frame's, so that starting the program, the
    # manifest and the patch are left out.
    local frame_files
    frame_files=$(wc -l <game.files)
    strace -f -y -qq -e trace=openat,open,read,pread64,close,newfstatat,fstat,stat,statx,lstat,fcntl,lseek \
        -o timings/strace.txt "$quenfrel" build -q --threads "$threads" \
        -o "$unsynced/game.uop" --manifest game.json
    ratio "system calls on a frame file, per frame file (strace -f -y)" "$(grep -v 'resumed>' timings/strace.txt |
        grep -cE '^[0-9]+ +[a-z0-9_]+\(([0-9]+<[^>]*/game/[^>]*>|AT_FDCWD(<[^>]*>)?, "game/)' |
        awk -v files="$frame_files" '{ print $1 / files }')" 5
}

# 200 frames of 200 x 200, 24 bits, more colours than a palette holds: against
# `cat` of the files and against ImageMagick decoding them.
section_anim200() {
    echo "200 frames of 200 x 200, 24 bits"
    local files=(anim200/*.bmp) twenty=() large=()
    for a in $(seq 0 19); do twenty+=(--anim "a$a:$a" "${files[@]:$((a * 10)):10}"); done
    # Ten times the frames in ten times the animations: 200 animations of 10 frames.
    for a in $(seq 0 199); do large+=(--anim "a$a:$a" "${files[@]:$(((a % 20) * 10)):10}"); done
    min_runs=20 times cat "cat ${files[*]}" \
        imagemagick "convert ${files[*]} rgb:/dev/null" \
        build-1 "$quenfrel build -q -o anim200.uop --manifest anim200.json" \
        build-20 "$quenfrel build -q -o anim200.uop ${twenty[*]}" \
        build-1-unsynced "$quenfrel build -q -o $unsynced/anim200.uop --manifest anim200.json" \
        quantize-1 "$quenfrel build -q --quantize --threads 1 -o anim200.uop --manifest anim200.json" \
        quantize-8 "$quenfrel build -q --quantize --threads $threads -o anim200.uop --manifest anim200.json"
    for run in cat imagemagick build-1 build-20 build-1-unsynced quantize-1 quantize-8; do show "$run"; done
    ratio "build, one animation / cat" "$(divide "$(field build-1 mean)" "$(field cat mean)")" 1.3
    ratio "build, 20 animations / cat" "$(divide "$(field build-20 mean)" "$(field cat mean)")" 2
    for run in build-1 build-20; do
        ratio "$run / imagemagick" "$(divide "$(field $run mean)" "$(field imagemagick mean)")" 0.3333
    done
    # What the flush to disk before the rename costs (the patch written to memory).
    note "build, one animation, without the flush / cat" \
        "$(divide "$(field build-1-unsynced mean)" "$(field cat mean)")"
    ratio "--quantize: 1 thread / $threads threads (speed-up)" \
        "$(divide "$(field quantize-1 mean)" "$(field quantize-8 mean)")" 4 min
    local p20 p200
    p20=$(peak build -q -o peak.uop "${twenty[@]}")
    p200=$(peak build -q -o peak.uop "${large[@]}")
    echo "    peak memory, 20 animations x 10 frames: $p20 kB; 200 x 10: $p200 kB"
    ratio "peak memory growth for 10x the project, %" "$(awk -v a="$p20" -v b="$p200" \
        'BEGIN { print (b - a) / a * 100 }')" 10
}

# The game's 10,000 frames as one animation against the same frames in 1000
# animations of 10.
section_single() {
    echo "one animation of 10,000 frames against 1000 animations of 10"
    times single "$quenfrel build -q -o single.uop --manifest single.json" \
        single-10 "$quenfrel build -q -o single.uop --manifest single-10.json"
    for run in single single-10; do show "$run"; done
    ratio "time, one animation / 10-frame animations" \
        "$(divide "$(field single mean)" "$(field single-10 mean)")" 1.1
    local one ten
    one=$(peak build -q -o peak.uop --manifest single.json)
    ten=$(peak build -q -o peak.uop --manifest single-10.json)
    echo "    peak memory: one animation $one kB; 10-frame animations $ten kB"
    ratio "peak memory, one animation / 10-frame animations" "$(divide "$one" "$ten")" 1.5
}

# Twenty frames of 2000 x 2000: peak memory against the decoded frames that
# the threads may hold (4 bytes a pixel): the whole picture, and the part of
# it the build keeps, the 1024 x 1024 a run header reaches around the center.
section_big() {
    echo "20 frames of 2000 x 2000, 24 bits, $threads threads"
    local kb frame=$((2000 * 2000 * 4 / 1024)) held=$((1024 * 1024 * 4 / 1024))
    kb=$(peak build -q --threads "$threads" -o peak.uop --manifest big.json)
    echo "    peak memory $kb kB; one decoded frame $frame kB, of which $held kB kept"
    ratio "peak memory / ((threads + 2) x the largest decoded frame)" \
        "$(divide "$kb" $(((threads + 2) * frame)))" 1
    note "peak memory / ((threads + 2) x the largest part kept)" \
        "$(divide "$kb" $(((threads + 2) * held)))"
}

# The encoder against the plain read-pixel-write-byte loop, in one Google
# Benchmark run: the ratio of their pixels a second, for each kind of frame;
# and the rows' conversion to RGB555 in ns a pixel beside a copy of the same bytes.
# The repetitions of all of them are interleaved at random, so that a change of
# the machine's speed during the run (its load, its clock) falls on both sides
# of a ratio alike, and the medians are compared.
section_encoder() {
    echo "encoder against the plain loop (Google Benchmark, one run, repetitions interleaved)"
    "$bench" --benchmark_filter='^(PlainLoop|Encode|ConvertRows|CopyRows)/' \
        --benchmark_enable_random_interleaving=true --benchmark_repetitions=15 \
        --benchmark_min_time=0.05 --benchmark_report_aggregates_only=true \
        --benchmark_format=json >timings/encoder.json 2>/dev/null
    python3 - timings/encoder.json <<'PY' | while read -r kind label value; do "$kind" "$label" "$value" 3; done
import json, sys
rates = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        rates[b["run_name"]] = (b["items_per_second"], b.get("label", ""))
for name, (rate, label) in rates.items():
    if name.startswith("Encode/"):
        plain = rates["PlainLoop/" + name.split("/")[1]][0]
        print(f"ratio encoder/plain_loop,{label} {plain / rate:.3f}")
for name, (rate, label) in rates.items():
    if name.startswith("ConvertRows/"):
        copy = rates["CopyRows/" + name.split("/")[1]][0]
        print(f"note RGB555_conversion_ns_a_pixel,{label} {1e9 / rate:.3f}")
        print(f"note memcpy_of_the_same_bytes_ns_a_pixel,{label} {1e9 / copy:.3f}")
PY
}

# The window's EncodeFrame under Wine (device contexts, bulk read) against the
# core's native encoding of the same files; goal: at most 2 x per pixel. Needs
# Wine, xvfb-run and the mingw-w64 cross compiler.
section_window() {
    if ! command -v wine >/dev/null || ! command -v xvfb-run >/dev/null ||
        ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
        echo "window encoding under Wine: skipped (needs wine, xvfb-run and g++-mingw-w64-x86-64)"
        return
    fi
    echo "window encoding under Wine"
    local files=(anim200/*.bmp)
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
    sed -n '/ns\/pixel/s/^/    /p' core.txt window.txt
    ratio "window EncodeFrame under Wine / core natively" "$(awk '
        FILENAME == "core.txt" && /^core EncodeFramePixels/ {core = $3}
        /^window EncodeFrame/ {window = $3}
        END {print window / core}' core.txt window.txt)" 2
}

# inspect and extract of the game-sized patch. extract against ImageMagick
# writing the same 10,000 frames as PNG from their .bmp files (one process for
# them all): on one thread each, per frame; and extract on its threads for the
# whole patch, contact sheets included. inspect against `cat` of the patch.
section_patchfile() {
    [ -s game.uop ] || "$quenfrel" build -q --threads "$threads" -o game.uop --manifest game.json >/dev/null
    local bytes
    bytes=$(stat -c %s game.uop)
    echo "game-sized patch: $((bytes / 1024)) kB, 10,000 frames in 500 animations"
    rm -rf pictures-im pictures-1 pictures-8 && mkdir -p pictures-im
    hyperfine --warmup 1 --runs 3 --export-json timings/patchfile.json -N \
        --prepare "rm -rf pictures-1 pictures-8" \
        -n imagemagick "sh -c 'xargs mogrify -path pictures-im -format png <game.files'" \
        -n imagemagick-1 "sh -c 'MAGICK_THREAD_LIMIT=1 xargs mogrify -path pictures-im -format png <game.files'" \
        -n extract-1 "$quenfrel extract game.uop -o pictures-1 --threads 1" \
        -n extract-8 "$quenfrel extract game.uop -o pictures-8 --threads $threads" \
        >timings/hyperfine.txt 2>&1 || { cat timings/hyperfine.txt; exit 1; }
    last_times=timings/patchfile.json
    for run in imagemagick imagemagick-1 extract-1 extract-8; do show "$run"; done
    "$quenfrel" extract game.uop -o pictures-8 --threads "$threads" >/dev/null
    echo "    extract's pictures: $(find pictures-8 -name '*.png' | wc -l) files, $(du -sk pictures-8 | cut -f1) kB"
    ratio "extract, 1 thread: ImageMagick on 1 / extract, per frame (speed-up)" \
        "$(divide "$(field imagemagick-1 mean)" "$(field extract-1 mean)")" 4 min
    ratio "extract, $threads threads: ImageMagick / extract, whole patch (speed-up)" \
        "$(divide "$(field imagemagick mean)" "$(field extract-8 mean)")" 4 min
    min_runs=20 times cat "cat game.uop" inspect "$quenfrel inspect game.uop" \
        inspect-json "$quenfrel inspect --json game.uop"
    for run in cat inspect inspect-json; do show "$run"; done
    ratio "inspect / cat of the patch" "$(divide "$(field inspect mean)" "$(field cat mean)")" 3
    ratio "inspect --json / cat of the patch" \
        "$(divide "$(field inspect-json mean)" "$(field cat mean)")" 3
    local kb
    kb=$(peak inspect game.uop)
    echo "    inspect's peak memory $kb kB; the patch $((bytes / 1024)) kB"
    ratio "inspect's peak memory / (the patch's size + 16 MB)" \
        "$(divide "$kb" $((bytes / 1024 + 16384)))" 1
}

# 500 frames of 1024 x 1024 (526 MB, written the first time it is asked for):
# peak memory of --quantize against the same build without it. Not in the
# default sections, being large.
section_large() {
    if [ ! -e large/.written ]; then
        echo "Generating the large set in $sets/large ..."
        "$generator" "$sets" large && touch large/.written
    fi
    echo "500 frames of 1024 x 1024, 8 bits, one animation, $threads threads"
    local plain quantized
    plain=$(peak build -q --threads "$threads" -o "$unsynced/large.uop" --manifest large.json)
    quantized=$(peak build -q --quantize --threads "$threads" -o "$unsynced/large.uop" --manifest large.json)
    echo "    peak memory: build $plain kB; build --quantize $quantized kB"
    note "peak memory, --quantize / without" "$(divide "$quantized" "$plain")"
}

sections=(game anim200 single big encoder patchfile window)
[ $# -gt 0 ] && sections=("$@")
echo "cores: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -rf timings all-times.json
mkdir timings
# Each section's figures with the load they were measured at (other builds
# share the machine).
for section in "${sections[@]}"; do
    "section_$section"
    echo "    (load average $(cut -d' ' -f1-3 /proc/loadavg))"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
