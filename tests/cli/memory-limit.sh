#!/usr/bin/env bash
# inspect and extract under a 2 GB limit of address space, on inputs that would
# cost far more if memory followed what they claim: endless streams, a file of
# gigabytes, frames that declare far more than they hold, a frame table that
# claims gigabytes. Each must end with 0, 1 or 2, never abort; those that can't
# be read within the limit say so.
#
#   tests/cli/memory-limit.sh QUENFREL FOLDER
set -uo pipefail
quenfrel=$1
work=$2
[ -x "$quenfrel" ] || { echo "no executable at $quenfrel"; exit 77; }
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
limit=$((2 * 1024 * 1024 * 1024))

le32() { # the little-endian bytes of a 32-bit number
    local v=$(($1 & 0xFFFFFFFF))
    printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $((v >> 8 & 255)))"
    printf "\\$(printf %03o $((v >> 16 & 255)))\\$(printf %03o $((v >> 24 & 255)))"
}
# patch FRAMES WIDTH HEIGHT: one entry of FRAMES frames, each declaring
# WIDTH x HEIGHT and holding no run.
patch() {
    local frames=$1 record=12 k
    printf 'UOP\004'; le32 1; le32 0
    printf '\006'; le32 1; le32 $((516 + 4 * frames + record * frames)); le32 0
    printf '\000\174'; head -c 510 /dev/zero; le32 "$frames"
    for ((k = 0; k < frames; ++k)); do le32 $((4 + 4 * frames + record * k)); done
    for ((k = 0; k < frames; ++k)); do
        le32 0; printf "\\$(printf %03o $(($2 & 255)))\\$(printf %03o $(($2 >> 8)))"
        printf "\\$(printf %03o $(($3 & 255)))\\$(printf %03o $(($3 >> 8)))"; le32 0x7FFF7FFF
    done
}
patch 1 8192 8191 >empty1.uop
patch 10 8192 8191 >empty10.uop
truncate -s 3G zeros.bin
# A frame table of nearly 2^29 frames in a body of 2^31 - 1 bytes, all there.
{ printf 'UOP\004'; le32 1; le32 0; printf '\006'; le32 1; le32 0x7FFFFFFF; le32 0
  head -c 512 /dev/zero; le32 $(((1 << 29) - 200)); } >table.uop
truncate -s $((25 + 0x7FFFFFFF)) table.uop

failed=0
run() { # run WHAT ARGS...: under the limit, the status must be 0, 1 or 2
    local what=$1; shift
    timeout 300 prlimit --as=$limit "$quenfrel" "$@" >out.txt 2>err.txt
    local status=$?
    if [ $status -gt 2 ]; then
        echo "FAILED: $what ended with $status: $(tail -c 300 err.txt)"
        failed=1
    else
        echo "ok: $what: $status $(head -c 200 err.txt | head -1)"
    fi
}
for input in /dev/zero /dev/urandom zeros.bin empty1.uop empty10.uop table.uop; do
    run "inspect $input" inspect "$input"
    run "inspect --json $input" inspect --json "$input"
    run "extract $input" extract "$input" -o "pictures-$(basename "$input")"
done
run "extract --canvas declared empty10.uop" extract empty10.uop -o declared --canvas declared
grep -q "not enough memory for the 536870712 frame offsets of entry 1" <(prlimit --as=$limit "$quenfrel" inspect table.uop 2>&1) ||
    { echo "FAILED: the frame table's memory is not named"; failed=1; }
rm -f zeros.bin table.uop
exit $failed
