"""The preview page of a large patch in headless Chromium: builds a patch of
FRAMES frames of 1024 x 1024 (ten pictures of colour stripes, over and over),
writes its page with `quenfrel preview` under /usr/bin/time, opens it from its
file:// address and steps through every frame, each drawn on its canvas.
Prints the page's size, the command's time and peak memory, and whether the
browser showed every frame.

Usage: preview_page_bench.py QUENFREL SCRATCH_DIR FRAMES [SPLIT_ABOVE_BYTES]

SPLIT_ABOVE_BYTES sets QUENFREL_PREVIEW_SPLIT_ABOVE: 0 always splits the page,
a large number never does, so that the largest page one file can hold is found.
"""

import os
import random
import re
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "scripts"))
from headless_chromium import Browser, BrowserError  # noqa: E402


def write_stripes(path, seed):
    """A 1024 x 1024 24-bit .bmp of short stripes in 200 colours (the same for
    every picture, so that they fit one palette), none near white or black."""
    shared = random.Random(0)
    colours = [bytes((shared.randrange(40, 215), shared.randrange(40, 215),
                      shared.randrange(40, 215))) for _ in range(200)]
    rng = random.Random(seed)
    pixels = bytearray()
    for _ in range(1024):
        x = 0
        while x < 1024:
            run = min(rng.randrange(1, 16), 1024 - x)
            pixels += colours[rng.randrange(200)] * run
            x += run
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, 1024, 1024, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def main():
    quenfrel, scratch, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(scratch, exist_ok=True)
    pictures = []
    for n in range(10):
        pictures.append(os.path.join(scratch, "stripes%d.bmp" % n))
        if not os.path.exists(pictures[-1]):
            write_stripes(pictures[-1], n)
    patch = os.path.join(scratch, "big%d.uop" % frames)
    if not os.path.exists(patch):
        subprocess.run([quenfrel, "build", "-q", "-o", patch, "--anim", "Big:1"] +
                       [pictures[f % 10] for f in range(frames)], check=True)
    page = os.path.join(scratch, "page%d" % frames)
    env = dict(os.environ)
    if len(sys.argv) > 4:
        env["QUENFREL_PREVIEW_SPLIT_ABOVE"] = sys.argv[4]
    done = subprocess.run(["/usr/bin/time", "-f", "%e s, %M KB", quenfrel, "preview", patch,
                           "-o", page], capture_output=True, text=True, env=env, check=True)
    url = re.search(r"^open (file://\S+)$", done.stdout, re.M).group(1)
    size = sum(os.path.getsize(os.path.join(folder, name))
               for folder, _, names in os.walk(page) for name in names)
    print("patch %d MB, page %d MB; preview: %s" % (os.path.getsize(patch) >> 20, size >> 20,
                                                  done.stderr.strip().splitlines()[-1]))
    print(done.stdout.strip().splitlines()[0])

    started = time.time()
    with Browser(1200, 900) as browser:
        problems = browser.open(url + "#zoom=1&paused")
        loaded = time.time() - started
        count = browser.evaluate("document.querySelectorAll('.animation').length")
        shown = []
        try:
            for frame in range(frames):
                shown.append(browser.evaluate(
                    "document.querySelector('[data-entry=\"1\"]').dataset.frame"))
                browser.press("ArrowRight", "ArrowRight", 39)
        except BrowserError as error:
            problems.append(str(error)[:200])
        problems += browser.problems()
    every = shown == [str(f + 1) for f in range(frames)]
    print("browser: loaded in %.1f s, %d animation(s), every frame shown in turn: %s, "
          "problems: %s" % (loaded, count, every, problems or "none"))
    sys.exit(0 if every and not problems else 1)


if __name__ == "__main__":
    main()
