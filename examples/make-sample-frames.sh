#!/usr/bin/env bash
# Writes the sample frames of examples/sample/ as 24-bit .bmp files, from the
# pictures drawn below (one letter a pixel, rows from the top). Running it again
# gives the same bytes.
set -euo pipefail
cd "$(dirname "$0")/sample"

# Letter -> colour as red, green, blue. White (.) is transparent in a patch.
declare -A COLOUR=(
    [.]="255 255 255"
    [h]="128 64 32"    # hair
    [s]="240 176 128"  # skin
    [r]="208 32 32"    # shirt
    [b]="32 64 160"    # trousers
    [d]="48 48 48"     # shoes
    [y]="240 208 0"    # coin
    [o]="224 128 0"    # coin's rim
)

hex_le() {  # value, bytes
    local value=$1 count=$2 out="" i
    for ((i = 0; i < count; i++)); do
        out+=$(printf '\\x%02x' $(((value >> (8 * i)) & 255)))
    done
    printf '%s' "$out"
}

# write_bmp FILE ROW...: rows from the top, all of one width.
write_bmp() {
    local file=$1
    shift
    local rows=("$@")
    local width=${#rows[0]} height=${#rows[@]}
    local stride=$(((width * 3 + 3) / 4 * 4))
    local size=$((stride * height))
    local data="BM$(hex_le $((54 + size)) 4)$(hex_le 0 4)$(hex_le 54 4)"
    data+="$(hex_le 40 4)$(hex_le "$width" 4)$(hex_le "$height" 4)$(hex_le 1 2)$(hex_le 24 2)"
    data+="$(hex_le 0 4)$(hex_le "$size" 4)$(hex_le 2835 4)$(hex_le 2835 4)$(hex_le 0 4)$(hex_le 0 4)"
    local y x row red green blue
    for ((y = height - 1; y >= 0; y--)); do  # the file holds the bottom row first
        row=${rows[y]}
        [ ${#row} -eq "$width" ] || { echo "$file: row $y is not $width wide" >&2; exit 1; }
        for ((x = 0; x < width; x++)); do
            read -r red green blue <<<"${COLOUR[${row:x:1}]}"
            data+=$(printf '\\x%02x\\x%02x\\x%02x' "$blue" "$green" "$red")
        done
        for ((x = width * 3; x < stride; x++)); do data+='\x00'; done
    done
    printf "$data" >"$file"
}

HEAD=(
    "....hhhh...."
    "...hhhhhh..."
    "...hssssh..."
    "....ssss...."
    ".....ss....."
    "...rrrrrr..."
    "..rrrrrrrr.."
    "..s.rrrr.s.."
    "....rrrr...."
    "....bbbb...."
)

write_bmp walk1.bmp "${HEAD[@]}" \
    "....b..b...." \
    "...b....b..." \
    "...b....b..." \
    "..b......b.." \
    "..b......b.." \
    ".dd......dd."
write_bmp walk2.bmp "${HEAD[@]}" \
    "....b..b...." \
    "....b..b...." \
    "....b..b...." \
    "....b..b...." \
    "....b..b...." \
    "...dd..dd..."
write_bmp walk3.bmp "${HEAD[@]}" \
    "....b..b...." \
    "....b...b..." \
    "...b....b..." \
    "...b.....b.." \
    "..b......b.." \
    ".dd.......dd"

write_bmp coin1.bmp \
    "..oooo.." \
    ".oyyyyo." \
    "oyyyyyyo" \
    "oyyooyyo" \
    "oyyooyyo" \
    "oyyyyyyo" \
    ".oyyyyo." \
    "..oooo.."
write_bmp coin2.bmp \
    "..oo...." \
    ".oyyo..." \
    ".oyyo..." \
    ".oyyo..." \
    ".oyyo..." \
    ".oyyo..." \
    ".oyyo..." \
    "..oo...."
write_bmp coin3.bmp \
    "...o...." \
    "...o...." \
    "...o...." \
    "...o...." \
    "...o...." \
    "...o...." \
    "...o...." \
    "...o...."
