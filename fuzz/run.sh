#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers, seeds each corpus
# and runs the targets.
#
#   fuzz/run.sh [--brief] [--runs N] [--jobs J] [TARGET...]
#
# Without --brief each target runs J jobs (default 4) until they have executed
# N inputs together (default 10000000), and the executions are totalled at the
# end. --brief runs each target for a few seconds on its corpus, as ./test does.
# Targets: bmp, patch, manifest (default: all). A failing input is left in
# out/fuzz/findings/TARGET/; keep it in fuzz/regressions/TARGET/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/packages.sh
install_packages clang libclang-rt-14-dev cmake

brief=0 runs=10000000 jobs=4 targets=()
while [ $# -gt 0 ]; do
    case $1 in
        --brief) brief=1 ;;
        --runs) runs=$2; shift ;;
        --jobs) jobs=$2; shift ;;
        bmp | patch | manifest) targets+=("$1") ;;
        *) echo "fuzz/run.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
[ ${#targets[@]} -gt 0 ] || targets=(bmp patch manifest)

build=$root/out/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${QUENFREL_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}" >/dev/null

# Seeds: the conformance suite, and patches the tool writes from its frames.
seeds=$build/seeds
if [ ! -d "$seeds/manifest" ]; then
    mkdir -p "$seeds/bmp" "$seeds/patch" "$seeds/manifest"
    cp "$root/examples/sample/sample.json" "$seeds/manifest/"
    printf '{"animations": []}' >"$seeds/manifest/empty.json"
    printf '{"animations": [{"name": "A", "block": -1, "frames": [{"file": "coin1.bmp"}]}]}' \
        >"$seeds/manifest/one.json"
    find "$root/tests/data/bmpsuite/g" "$root/tests/data/bmpsuite/q" "$root/tests/data/bmpsuite/b" \
        -name '*.bmp' -exec cp {} "$seeds/bmp/" \;
    frames=$(find "$root/tests/data/bmpsuite/g" -name '*.bmp' | sort | head -12)
    n=0
    for frame in $frames; do
        n=$((n + 1))
        "$build/cli/quenfrel" build -o "$seeds/patch/one$n.uop" --anim "a:$n" "$frame" \
            >/dev/null 2>&1 || true
    done
    # shellcheck disable=SC2086
    "$build/cli/quenfrel" build -o "$seeds/patch/several.uop" --anim a:1 $frames \
        --anim empty:2 --anim b:-3 "$root/examples/sample/walk1.bmp" --center 600,-600 \
        >/dev/null 2>&1 || true
    "$build/cli/quenfrel" build -o "$seeds/patch/empty.uop" >/dev/null 2>&1 || true
fi

status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/$target findings=$build/findings/$target logs=$build/logs/$target
    mkdir -p "$corpus" "$findings" "$logs"
    options=(-rss_limit_mb=2048 -max_len=65536 -timeout=10 -print_final_stats=1
             "-artifact_prefix=$findings/")
    if [ "$brief" = 1 ]; then
        echo "fuzz_$target: a few seconds on its corpus"
        "$build/fuzz/fuzz_$target" "${options[@]}" -max_total_time=5 "$corpus" "$seeds/$target" \
            >"$logs/brief.log" 2>&1 || { tail -40 "$logs/brief.log"; status=1; }
        grep -E 'stat::number_of_executed_units' "$logs/brief.log" || true
        continue
    fi
    echo "fuzz_$target: $jobs jobs, $runs executions in all"
    rm -f "$logs"/fuzz-*.log
    (cd "$logs" && "$build/fuzz/fuzz_$target" "${options[@]}" -jobs="$jobs" -workers="$jobs" \
        -runs=$(((runs + jobs - 1) / jobs)) "$corpus" "$seeds/$target" >"$logs/main.log" 2>&1) || status=1
    total=$(cat "$logs"/fuzz-*.log | awk '/stat::number_of_executed_units/ {s += $NF} END {print s + 0}')
    echo "fuzz_$target: $total executions; findings: $(ls "$findings" | wc -l)"
done
exit $status
