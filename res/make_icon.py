#!/usr/bin/env python3
"""Draws the application icon: a disc with a black rim, its left half blue and
its right half yellow, the blue half reaching into the yellow one in a stepped
tongue at the centre; transparent outside the disc. Writes app.ico with a
32 x 32 and a 16 x 16 image of 16 colours.

Usage: make_icon.py [output.ico]
"""
import struct
import sys

# The 16 standard colours, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, YELLOW, BLUE = 0, 11, 12
TRANSPARENT = None


def draw(size):
    """Rows from the top, each a list of palette indices or TRANSPARENT."""
    centre = size / 2
    outer = size / 2 - 0.25
    rim = max(1, size // 16)
    inner = outer - rim
    step = size // 8        # how far the tongue reaches past the middle
    band = size // 8        # half the height of the tongue
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x + 0.5 - centre, y + 0.5 - centre
            distance2 = dx * dx + dy * dy
            if distance2 > outer * outer:
                row.append(TRANSPARENT)
            elif distance2 > inner * inner:
                row.append(BLACK)
            else:
                in_tongue = centre - band <= y < centre + band
                boundary = centre + step if in_tongue else centre
                row.append(BLUE if x < boundary else YELLOW)
        rows.append(row)
    return rows


def image_bytes(rows):
    size = len(rows)
    colour_stride = ((size * 4 + 31) // 32) * 4
    mask_stride = ((size + 31) // 32) * 4
    colour, mask = bytearray(), bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        line = bytearray(colour_stride)
        bits = bytearray(mask_stride)
        for x, index in enumerate(row):
            value = 0 if index is TRANSPARENT else index
            line[x // 2] |= value << (4 if x % 2 == 0 else 0)
            if index is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        colour += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(colour) + bytes(mask)


def icon_file(sizes):
    images = [image_bytes(draw(size)) for size in sizes]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    return bytes(out)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "app.ico"
    with open(target, "wb") as f:
        f.write(icon_file([32, 16]))
