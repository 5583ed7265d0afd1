"""The page of `quenfrel preview` in a real headless Chromium, opened from its
file:// address: it loads without a problem, shows each frame's pixels around
the crosshair exactly as `extract --canvas common` draws them (colours,
transparency, sharp zoomed pixels), and the keys step and play.

Usage: preview_page_test.py QUENFREL SCRATCH_DIR [unittest arguments]
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts"))
from headless_chromium import Browser, read_png  # noqa: E402

QUENFREL = sys.argv[1]
SCRATCH = sys.argv[2]
CROSS = (255, 0, 255)
WHITE = (255, 255, 255)


def write_bmp(path, rows):
    """A 24-bit ".bmp" of `rows` (lists of (r, g, b)), top row first."""
    height, width = len(rows), len(rows[0])
    stride = (3 * width + 3) & ~3
    pixels = b""
    for row in reversed(rows):
        line = b"".join(struct.pack("BBB", b, g, r) for r, g, b in row)
        pixels += line + b"\0" * (stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def picture(text, colours):
    """Rows from a drawing: each character a pixel, '.' white (transparent)."""
    return [[colours.get(c, WHITE) for c in line] for line in text.split()]


# Colours whose 8-bit values are not RGB555 values widened, so that the page
# must show what the patch holds, not what the .bmp held.
COLOURS = {"r": (203, 37, 42), "g": (30, 170, 77), "b": (41, 66, 219), "y": (244, 201, 19)}
# Three frames of different sizes and centers, with holes: on a common canvas
# they only line up if every frame is placed by its own center.
FRAMES = [
    ("rrggb\nr..gb\nrrggb\nyyyyy", (2, -2)),
    ("bbbbbbb\ngyyryyg", (1, 0)),
    ("y\nr\ng\nb\ny\nr", (0, -6)),
]


# Names given through --names: one that would be markup if the page took it
# for HTML, and one of more than ASCII.
NAMES = ["Steps <img src=x onerror=alert(1)></script>&amp;", "Punkt \u00b7 \u00e9t\u00e9"]


def run(*args, env=None):
    done = subprocess.run([QUENFREL, *args], capture_output=True, text=True,
                          env=None if env is None else {**os.environ, **env})
    if done.returncode != 0:
        raise AssertionError(" ".join(args) + " failed:\n" + done.stdout + done.stderr)
    return done.stdout


def hex_colour(rgb):
    return "%02x%02x%02x" % rgb


class PreviewPageTest(unittest.TestCase):
    # The page holds its frames itself; SplitPreviewPageTest loads them from
    # data files beside it.
    page = "page"
    split_above = None

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(SCRATCH, ignore_errors=True)
        os.makedirs(SCRATCH)
        arguments = ["build", "-o", os.path.join(SCRATCH, "test.uop"), "--anim", "Steps:7"]
        for number, (drawing, (x, y)) in enumerate(FRAMES):
            path = os.path.join(SCRATCH, "step%d.bmp" % number)
            write_bmp(path, picture(drawing, COLOURS))
            arguments += [path, "--center", "%d,%d" % (x, y)]
        arguments += ["--anim", "Dot:9", os.path.join(SCRATCH, "step2.bmp")]
        run(*arguments)
        names = os.path.join(SCRATCH, "names.json")
        with open(names, "w", encoding="utf-8") as f:
            json.dump({"animations": [
                {"name": NAMES[0], "block": 7, "frames": [{"file": "step0.bmp"}]},
                {"name": NAMES[1], "block": 9, "frames": [{"file": "step2.bmp"}]}]}, f)
        env = None if cls.split_above is None else {"QUENFREL_PREVIEW_SPLIT_ABOVE": cls.split_above}
        cls.output = run("preview", os.path.join(SCRATCH, "test.uop"), "-o",
                         os.path.join(SCRATCH, cls.page), "--names", names, env=env)
        output = cls.output
        cls.url = re.search(r"^open (file://\S+)$", output, re.M).group(1)
        run("extract", os.path.join(SCRATCH, "test.uop"), "-o", os.path.join(SCRATCH, "common"),
            "--canvas", "common")
        cls.browser = Browser(900, 700)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def expected(self, entry, frame):
        """extract's picture of the frame on the common canvas, and its center."""
        folder = os.path.join(SCRATCH, "common")
        name = [n for n in sorted(os.listdir(folder))
                if n.startswith("entry%02d_" % entry) and n.endswith("_frame%03d.png" % frame)][0]
        with open(os.path.join(folder, name), "rb") as f:
            width, height, rows = read_png(f.read())
        centers = self.browser.evaluate(
            "(() => { const a = JSON.parse(document.getElementById('patch').textContent)"
            ".animations[%d]; return [a.centerX, a.centerY]; })()" % (entry - 1))
        return rows, centers

    def shown(self):
        width, height, rows = read_png(self.browser.screenshot())
        return rows

    def stage(self, entry):
        box = self.browser.evaluate(
            "(() => { const r = document.querySelector('[data-entry=\"%d\"] .stage')"
            ".getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()" % entry)
        return [int(round(v)) for v in box]

    def find_crosshair(self, rows, box):
        """The screen column and row of the crosshair's lines within the stage."""
        left, top, right, bottom = box
        column = max(range(left, right),
                     key=lambda x: sum(rows[y][x][:3] == CROSS for y in range(top, bottom)))
        row = max(range(top, bottom),
                  key=lambda y: sum(rows[y][x][:3] == CROSS for x in range(left, right)))
        self.assertGreater(sum(rows[y][column][:3] == CROSS for y in range(top, bottom)),
                           (bottom - top) // 2, "no vertical crosshair line in the stage")
        return column, row

    def assert_frame_shown(self, entry, frame, zoom, background, crosshair=None):
        """Every pixel of the frame's common-canvas picture, zoomed, lies around
        the crosshair: opaque ones in their colour, transparent ones showing the
        background. With a crosshair the lines themselves are skipped."""
        rows = self.shown()
        expected, (center_x, center_y) = self.expected(entry, frame)
        if crosshair is None:
            cross_x, cross_y = self.find_crosshair(rows, self.stage(entry))
        else:
            cross_x, cross_y = crosshair
        # The crosshair runs through the middle of the center pixel.
        origin_x = cross_x - zoom // 2 - center_x * zoom
        origin_y = cross_y - zoom // 2 - center_y * zoom
        opaque = 0
        for y, line in enumerate(expected):
            for x, (r, g, b, a) in enumerate(line):
                want = (r, g, b) if a == 255 else background
                opaque += a == 255
                for sy in range(origin_y + y * zoom, origin_y + (y + 1) * zoom):
                    for sx in range(origin_x + x * zoom, origin_x + (x + 1) * zoom):
                        if crosshair is None and (sx == cross_x or sy == cross_y):
                            continue
                        self.assertEqual(rows[sy][sx][:3], want,
                                         "entry %d frame %d pixel (%d, %d) at screen (%d, %d)"
                                         % (entry, frame, x, y, sx, sy))
        self.assertGreater(opaque, 0)
        return cross_x, cross_y

    def card(self, entry, field):
        return self.browser.evaluate(
            "document.querySelector('[data-entry=\"%d\"]').dataset.%s" % (entry, field))

    def test_frames_lie_on_the_crosshair_and_keys_step_them(self):
        background = (18, 52, 86)
        problems = self.browser.open(self.url + "#entry=1&frame=1&zoom=3&paused&bg="
                                     + hex_colour(background))
        self.assertEqual(problems, [])
        cross = self.assert_frame_shown(1, 1, 3, background)
        # The arrows step forward and back, round the ends; the crosshair stays.
        for key, code, number, frame in [("ArrowRight", "ArrowRight", 39, 2),
                                         ("ArrowRight", "ArrowRight", 39, 3),
                                         ("ArrowRight", "ArrowRight", 39, 1),
                                         ("ArrowLeft", "ArrowLeft", 37, 3)]:
            self.browser.press(key, code, number)
            self.assertEqual(self.card(1, "frame"), str(frame))
            self.assertEqual(self.assert_frame_shown(1, frame, 3, background), cross)
        self.assertEqual(self.card(1, "playing"), "false")
        self.browser.press(" ", "Space", 32, " ")
        self.assertEqual(self.card(1, "playing"), "true")
        self.browser.press(" ", "Space", 32, " ")
        self.assertEqual(self.card(1, "playing"), "false")
        # A click on another animation's button selects that animation, and the
        # keys then play and step it, once each, the first one left alone.
        self.browser.click("[data-entry='2'] button[aria-label^='play']")
        self.assertEqual(self.card(2, "playing"), "true")
        self.browser.press(" ", "Space", 32, " ")
        self.assertEqual(self.card(2, "playing"), "false")
        self.assertEqual(self.card(1, "playing"), "false")
        self.assertEqual(self.card(1, "frame"), "3")
        self.assertEqual(self.browser.problems(), [])

    def test_a_chosen_frame_without_crosshair_at_another_zoom(self):
        # Without the lines every pixel is checked, the center's row and column too;
        # the crosshair's place comes from the page with the lines shown.
        self.assertEqual(self.browser.open(self.url + "#entry=2&zoom=5&paused&bg=white"), [])
        cross = self.find_crosshair(self.shown(), self.stage(2))
        self.assertEqual(self.browser.open(self.url + "#entry=2&zoom=5&paused&bg=white&cross=0"),
                         [])
        self.assert_frame_shown(2, 1, 5, WHITE, crosshair=cross)

    def test_the_names_show_on_the_cards_as_text(self):
        self.assertEqual(self.browser.open(self.url + "#paused"), [])
        for entry, (name, block) in enumerate(zip(NAMES, [7, 9]), start=1):
            self.assertEqual(self.browser.evaluate(
                "document.querySelector('[data-entry=\"%d\"] h2').textContent" % entry),
                "%s \u00b7 Entry %d \u00b7 block %d" % (name, entry, block))
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('main img').length"), 0)
        self.assertEqual(self.browser.problems(), [])

    def test_many_animations_are_drawn_when_they_come_into_view(self):
        count = 300
        arguments = ["build", "-o", os.path.join(SCRATCH, "many.uop")]
        for number in range(count):
            arguments += ["--anim", "A%d:%d" % (number, number),
                          os.path.join(SCRATCH, "step0.bmp"), os.path.join(SCRATCH, "step1.bmp")]
        run(*arguments)
        output = run("preview", os.path.join(SCRATCH, "many.uop"), "-o",
                     os.path.join(SCRATCH, "many"))
        url = re.search(r"^open (file://\S+)$", output, re.M).group(1)
        self.assertEqual(self.browser.open(url + "#zoom=8"), [])
        drawn = "document.querySelectorAll('[data-drawn]').length"
        self.assertEqual(self.browser.evaluate("document.querySelectorAll('.animation').length"),
                         count)
        self.assertLess(self.browser.evaluate(drawn), count // 4)
        self.browser.evaluate("document.querySelector('[data-entry=\"%d\"]').scrollIntoView()"
                              % count)
        self.browser.evaluate(
            "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        self.assertEqual(self.card(count, "drawn"), "true")
        self.assertEqual(self.browser.problems(), [])

        # An entry asked for by the address is shown whole below the sticky toolbar.
        for entry in [150, 7]:
            self.assertEqual(self.browser.open(url + "#zoom=2&paused&entry=%d" % entry), [])
            toolbar, top, bottom, height = self.browser.evaluate(
                "(() => { const c = document.querySelector('[data-entry=\"%d\"]')"
                ".getBoundingClientRect(); return [document.querySelector('header')"
                ".getBoundingClientRect().bottom, c.top, c.bottom, innerHeight]; })()" % entry)
            self.assertGreater(top, 0)
            self.assertGreaterEqual(top, toolbar, "entry %d" % entry)
            self.assertLessEqual(bottom, height, "entry %d" % entry)


class SplitPreviewPageTest(PreviewPageTest):
    """The same page with its frames in data files beside it, as a page of more
    frames than one file holds is written."""
    page = "page-split"
    split_above = "0"

    def test_the_frames_come_from_the_data_files(self):
        self.assertIn(", loaded from 1 data file in ", self.output)
        folder = os.path.join(SCRATCH, self.page)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "data"))), ["0001.js"])
        with open(os.path.join(folder, "index.html"), encoding="utf-8") as f:
            self.assertIn('<script src="data/0001.js"></script>', f.read())
        background = (18, 52, 86)
        self.assertEqual(self.browser.open(self.url + "#entry=1&zoom=3&paused&bg="
                                           + hex_colour(background)), [])
        for frame in range(1, len(FRAMES) + 1):
            self.assertEqual(self.card(1, "frame"), str(frame))
            self.assert_frame_shown(1, frame, 3, background)
            self.browser.press("ArrowRight", "ArrowRight", 39)
        self.assertEqual(self.browser.problems(), [])

    def test_many_animations_are_drawn_when_they_come_into_view(self):
        self.skipTest("the page of one file alone")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
