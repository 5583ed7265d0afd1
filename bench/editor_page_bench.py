#!/usr/bin/env python3
"""Figures of the editor page, measured in Debian's headless chromium: the
page's encoding against the native build on one thread, per frame; how long
selecting a frame, a nudge and a step of a drag take to redraw in a project of
1,000 frames; and the page's memory for that project beside the frames' own.

Usage: bench/editor_page_bench.py PAGE.html QUENFREL WORK [FRAMES]
Example: bench/editor_page_bench.py out/editor/web/quenfrel-editor.html out/release/cli/quenfrel /tmp/editor-bench

The frames are game-sized sprites (64 x 96 to 160 x 160, 24 bits, a few dozen
colours each, drawn from a fixed seed), written into WORK.
"""

import os
import random
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from headless_chromium import Browser  # noqa: E402


def sprite_bmp(rng, width, height):
    """A figure of a few coloured ellipses on white, as a 24-bit BMP."""
    shapes = []
    for _ in range(rng.randint(4, 9)):
        shapes.append((rng.uniform(0.2, 0.8) * width, rng.uniform(0.15, 0.85) * height,
                       rng.uniform(0.08, 0.3) * width, rng.uniform(0.08, 0.3) * height,
                       (rng.randrange(20, 235), rng.randrange(20, 235), rng.randrange(20, 235))))
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            colour = (255, 255, 255)
            for cx, cy, rx, ry, c in shapes:
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                    shade = (x + y) % 3 * 6
                    colour = (c[0] - shade, c[1] - shade, c[2] - shade)
            row += bytes((colour[2], colour[1], colour[0]))
        rows.append(bytes(row) + b"\0" * (stride - len(row)))
    pixels = b"".join(rows)
    return (struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) +
            pixels)


def write_frames(folder, count):
    rng = random.Random(20)
    os.makedirs(folder, exist_ok=True)
    paths = []
    for n in range(count):
        path = os.path.join(folder, "frame%04d.bmp" % (n + 1))
        if not os.path.exists(path):
            width, height = rng.choice([(64, 96), (96, 96), (128, 128), (160, 160), (100, 140)])
            with open(path, "wb") as out:
                out.write(sprite_bmp(rng, width, height))
        paths.append(path)
    return paths


def native_ms_per_frame(quenfrel, paths, work, runs=5):
    command = [quenfrel, "build", "-o", os.path.join(work, "native.uop"), "--quiet", "--threads", "1",
               "--anim", "Bench:1", *paths]
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return 1000 * min(times) / len(paths)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.strip())
    page, quenfrel, work = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) == 5 else 1000
    paths = write_frames(os.path.join(work, "frames"), count)
    file_bytes = sum(os.path.getsize(p) for p in paths)
    native = native_ms_per_frame(quenfrel, paths, work)

    url = "file://" + os.path.abspath(page)
    with Browser(1280, 900) as b:
        b.open(url)
        b.evaluate("new Promise(r => { const q = indexedDB.deleteDatabase('quenfrel-editor');"
                   " q.onsuccess = q.onerror = r; })")
        b.open(url)
        b.wait_for("document.body.dataset.ready")
        heap_before = b.call("Runtime.getHeapUsage", session=True)
        b.set_files("#frame-input", paths)
        b.wait_for("quenfrelEditor.project().animations.length > 0 && "
                   "quenfrelEditor.project().animations[0].frames.length === %d" % count, timeout=600)
        b.evaluate("quenfrelEditor.saved()")
        heap_after = b.call("Runtime.getHeapUsage", session=True)
        picture_bytes = b.evaluate("quenfrelEditor.pictureBytes()")
        core_bytes = b.evaluate("quenfrelEditor.coreBytes()")
        held_file_bytes = b.evaluate("quenfrelEditor.fileBytes()")
        # Encoding: Create Patch's build, timed in the page (the whole project, 5 runs, the best).
        page_ms = b.evaluate("""(() => {
            const times = [];
            for (let i = 0; i < 5; ++i) {
              const start = performance.now();
              quenfrelEditor.buildNow();
              times.push(performance.now() - start);
            }
            return Math.min(...times);
        })()""") / count
        # Redraws: selecting frames, nudging, a drag's steps, each timed around
        # the synchronous work of the event, 200 times.
        redraws = b.evaluate("""(() => {
            const stage = document.getElementById('stage');
            const time = (work) => { const s = performance.now(); work(); return performance.now() - s; };
            const select = [], nudge = [], drag = [];
            for (let i = 0; i < 200; ++i) select.push(time(() => quenfrelEditor.select(0, (i * 37) % %d)));
            for (let i = 0; i < 200; ++i) nudge.push(time(() => quenfrelEditor.nudge(i %% 2 ? 1 : -1, 0)));
            const r = stage.getBoundingClientRect();
            const at = (x, y, type) => new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, bubbles: true });
            stage.dispatchEvent(at(r.x + 100, r.y + 100, 'pointerdown'));
            for (let i = 1; i <= 200; ++i) drag.push(time(() => stage.dispatchEvent(at(r.x + 100 + 9 * (i %% 20), r.y + 100, 'pointermove'))));
            stage.dispatchEvent(at(r.x + 100, r.y + 100, 'pointerup'));
            const sorted = (list) => list.slice().sort((a, b) => a - b);
            const summary = (list) => ({ median: sorted(list)[list.length >> 1], worst: sorted(list)[list.length - 1] });
            return { select: summary(select), nudge: summary(nudge), drag: summary(drag) };
        })()""".replace("%d", str(count)).replace("%%", "%"))

    mb = lambda n: n / (1 << 20)
    print("frames: %d, %.1f MB of files, %.1f MB decoded (the windows held, 4 bytes a pixel)"
          % (count, mb(file_bytes), mb(picture_bytes)))
    print("encoding per frame: page %.3f ms, native 1 thread %.3f ms: page / native = %.2f (goal <= 2)"
          % (page_ms, native, page_ms / native))
    for name in ("select", "nudge", "drag"):
        print("redraw on %-6s median %.2f ms, worst %.2f ms (goal <= 16 ms)"
              % (name, redraws[name]["median"], redraws[name]["worst"]))
    used = heap_after["usedSize"] - heap_before["usedSize"]
    stored = heap_after.get("backingStorageSize", 0) - heap_before.get("backingStorageSize", 0)
    print("page memory for the project: the files' bytes held once, %.1f MB (their own size %.1f MB);"
          " the decoded frames once, %.1f MB of image bitmaps; the core's memory %.1f MB after its"
          " builds; JS objects +%.1f MB; array buffers +%.1f MB"
          % (mb(held_file_bytes), mb(file_bytes), mb(picture_bytes), mb(core_bytes), mb(used),
             mb(stored)))


if __name__ == "__main__":
    main()
