"""The editor page in Debian's headless chromium, driven as a user drives it:
files set on its inputs and dropped on it, the picture dragged and nudged with
the keys, every download caught and compared byte for byte with what the
native `quenfrel build` writes for the same frames, centers and options.

    editor_page_test.py PAGE QUENFREL BMPSUITE WORK
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
from headless_chromium import Browser, read_png  # noqa: E402

PAGE, QUENFREL, BMPSUITE, WORK = (Path(a) for a in sys.argv[1:5])
URL = PAGE.resolve().as_uri()
ARROWS = {"ArrowLeft": 37, "ArrowUp": 38, "ArrowRight": 39, "ArrowDown": 40}
SHIFT = 8


def png(width, height, pixels):
    """An 8-bit RGBA PNG of `pixels` (rows of (r, g, b, a))."""
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp24(width, height, colour_at):
    """A 24-bit BMP, rows bottom-up; colour_at(x, y) with y from the top."""
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(reversed(colour_at(x, y))) for x in range(width))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return header + info + rows


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return path


class EditorPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        WORK.mkdir(parents=True)
        cls.frames = WORK / "frames"
        f = cls.frames
        # A small sprite with alpha: opaque, half and clear pixels.
        cls.alpha_png = write(f / "alpha.png", png(6, 5, [
            [(200, 30 * x, 40 * y, (0, 90, 160, 255)[(x + y) % 4]) for x in range(6)] for y in range(5)]))
        # Past the reach of a run: 1100 columns, opaque at both ends.
        cls.wide_bmp = write(f / "wide.bmp", bmp24(1100, 3, lambda x, y: (
            (10, 20, 30) if x < 5 or x > 1090 else (255, 255, 255))))
        # Black pixels, which stay only with Keep black.
        cls.black_bmp = write(f / "black.bmp", bmp24(7, 4, lambda x, y: (
            (0, 0, 0) if (x + y) % 3 == 0 else (90, 40 * y, 30 * x))))
        # A marked center pixel: green on red, center (4, -4) of a 9 x 9 picture.
        cls.marked_bmp = write(f / "marked.bmp", bmp24(9, 9, lambda x, y: (
            (0, 255, 0) if (x, y) == (4, 5) else (255, 0, 0))))
        cls.blue_bmp = write(f / "blue.bmp", bmp24(20, 4, lambda x, y: (0, 0, 255)))
        # A folder whose names sort differently by bytes and by number.
        for n in (10, 2, 1):
            write(f / "walk" / ("step%d.bmp" % n), bmp24(5, 6, lambda x, y, n=n: (20 * n, 100, 10 * x)))
        write(f / "walk" / ".hidden.bmp", bmp24(2, 2, lambda x, y: (1, 2, 3)))
        cls.downloads = WORK / "downloads"
        cls.downloads.mkdir()
        cls.browser = Browser(1280, 900)
        cls.browser.catch_downloads(cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    # ---- helpers ---------------------------------------------------------------
    def fresh_page(self):
        b = self.browser
        self.assertEqual(b.open(URL), [])
        b.evaluate("new Promise(r => { const q = indexedDB.deleteDatabase('quenfrel-editor');"
                   " q.onsuccess = q.onerror = r; })")
        self.assertEqual(b.open(URL), [])
        b.wait_for("document.body.dataset.ready")

    def project(self):
        return self.browser.evaluate("quenfrelEditor.project()")

    def frame_count(self):
        return sum(len(a["frames"]) for a in self.project()["animations"])

    def type_into(self, selector, text):
        b = self.browser
        b.evaluate("document.querySelector(%s).focus(); document.querySelector(%s).select()"
                   % (json.dumps(selector), json.dumps(selector)))
        b.call("Input.insertText", {"text": text}, session=True)
        b.evaluate("document.querySelector(%s).blur()" % json.dumps(selector))

    def tick(self, selector):
        self.browser.click(selector)

    def add_frames(self, paths, expected):
        self.browser.set_files("#frame-input", paths)
        self.browser.wait_for("quenfrelEditor.project().animations.reduce("
                              "(n, a) => n + a.frames.length, 0) >= %d" % expected)

    def new_animation(self, name, block):
        self.browser.click("#add-animation")
        self.type_into("#animation-name", name)
        self.type_into("#animation-block", block)

    def create_patch(self):
        name, data = self.browser.downloaded(lambda: self.browser.click("#create-patch"))
        return name, data

    def native_build(self, options=()):
        """The native build of the page's project, as frame arguments with centers."""
        arguments = [str(QUENFREL), "build", "-o", str(WORK / "native.uop"), "--quiet", *options]
        for animation in self.project()["animations"]:
            arguments += ["--anim", "%s:%d" % (animation["name"], animation["block"])]
            for frame in animation["frames"]:
                arguments += [str(self.source_of[frame["path"]]),
                              "--center", "%d,%d" % (frame["center"]["x"], frame["center"]["y"])]
        subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL)
        return (WORK / "native.uop").read_bytes()

    def remember_sources(self, paths):
        """Which of our files each of the page's frames came from, by name."""
        by_name = {Path(p).name: Path(p) for p in paths}
        self.source_of = {}
        for animation in self.project()["animations"]:
            for frame in animation["frames"]:
                name = frame["path"].split("/")[-1]
                stem, dot, extension = name.rpartition(".")
                original = name if name in by_name else stem.rsplit("-", 1)[0] + "." + extension
                self.source_of[frame["path"]] = by_name[original]

    def stage_point(self, dx=0, dy=0):
        """Where the crosshair's pixel is on the screen, plus (dx, dy)."""
        x, y = self.browser.evaluate(
            "(() => { const r = document.getElementById('stage').getBoundingClientRect();"
            " const [ox, oy] = quenfrelEditor.origin(); return [r.x + 1 + ox, r.y + 1 + oy]; })()")
        return x + dx, y + dy

    # ---- the tests -------------------------------------------------------------
    def test_page_loads_without_a_problem(self):
        self.fresh_page()
        self.assertEqual(self.browser.problems(), [])
        self.assertIn("Quenfrel editor", self.browser.evaluate("document.title"))

    def test_create_patch_writes_the_bytes_of_quenfrel_build(self):
        suite = BMPSUITE / "g"
        # name, block, frames, the page's options (checkbox ids), alpha threshold, build options
        cases = [
            ("kinds", 3, [suite / "pal8.bmp", suite / "pal4rle.bmp", suite / "rgb16-565.bmp",
                          suite / "rgb32bf.bmp", suite / "pal1.bmp"], [], None, []),
            ("alpha", 7, [self.alpha_png], [], "100", ["--alpha-threshold", "100"]),
            ("overflow", 9, [suite / "rgb24.bmp"], [], None, []),
            ("quantize", 11, [suite / "rgb24.bmp", suite / "pal8.bmp"], ["#quantize"], None, ["--quantize"]),
            ("dither", 12, [suite / "rgb24.bmp"], ["#dither"], None, ["--dither"]),
            ("reach", 13, [self.wide_bmp], [], None, []),
            ("black", 14, [self.black_bmp], ["#keep-black"], None, ["--keep-black"]),
        ]
        for name, block, paths, ticks, threshold, options in cases:
            with self.subTest(name):
                self.fresh_page()
                for selector in ticks:
                    self.tick(selector)
                if threshold:
                    self.type_into("#alpha-threshold", threshold)
                self.new_animation(name, " %d " % block)
                self.add_frames(paths, len(paths))
                self.remember_sources(paths)
                self.type_into("#patch-name", name)
                downloaded, data = self.create_patch()
                self.assertEqual(downloaded, name + ".uop")
                self.assertEqual(data, self.native_build(options))

    def test_warnings_are_listed_beside_the_frames(self):
        self.fresh_page()
        self.new_animation("Wide", "1")
        self.add_frames([self.wide_bmp, BMPSUITE / "g" / "rgb24.bmp"], 2)
        self.browser.evaluate("quenfrelEditor.checkNow()")
        frames = self.browser.evaluate("document.getElementById('frame-list').innerText")
        self.assertIn("pixels outside offsets -512..511 from its center", frames)
        animation = self.browser.evaluate("document.getElementById('animation-warnings').innerText")
        self.assertRegex(animation, r"more colours than the palette's 256; (\d+) pixels")
        # The pixels past the palette, counted beside the frame they are in.
        lost = int(re.search(r"256; (\d+) pixels", animation).group(1))
        touched = re.findall(r"(\d+) pixels found the palette full", frames)
        self.assertEqual([int(n) for n in touched], [lost])

    def test_centers_by_drag_keys_and_typing_reach_the_patch(self):
        self.fresh_page()
        b = self.browser
        self.new_animation("Walk", "12")
        # Picked files come in natural order, as a folder's do.
        self.add_frames([self.marked_bmp, self.blue_bmp], 2)
        self.remember_sources([self.marked_bmp, self.blue_bmp])
        b.click("#frame-list li:nth-child(2)")
        start = self.project()["animations"][0]["frames"][1]["center"]
        self.assertEqual(start, {"x": 4, "y": -4})
        zoom = b.evaluate("quenfrelEditor.view().zoom")
        # Dragged 3 pixels right and 2 down: the picture follows the mouse.
        b.drag(self.stage_point(), self.stage_point(3 * zoom, 2 * zoom))
        marked = lambda: self.project()["animations"][0]["frames"][1]["center"]
        blue = lambda: self.project()["animations"][0]["frames"][0]["center"]
        self.assertEqual(marked(), {"x": 1, "y": -6})
        b.click("#stage")
        b.press("ArrowLeft", "ArrowLeft", 37)
        b.press("ArrowUp", "ArrowUp", 38, modifiers=SHIFT)
        self.assertEqual(marked(), {"x": 2, "y": 4})
        # The other frame by typing.
        b.click("#frame-list li:nth-child(1)")
        self.type_into("#center-x", "-3")
        self.type_into("#center-y", "7")
        self.assertEqual(blue(), {"x": -3, "y": 7})
        _, data = self.create_patch()
        self.assertEqual(data, self.native_build())
        # Undo steps back through the typing; redo again.
        for _ in range(2):
            b.press("z", "KeyZ", 90, modifiers=2)
        self.assertEqual(blue(), {"x": 10, "y": -2})
        b.press("Z", "KeyZ", 90, modifiers=2 | SHIFT)
        self.assertEqual(blue(), {"x": -3, "y": -2})
        # An anchor for every frame of the animation.
        b.evaluate("document.getElementById('anchor').value = 'bottom-center'")
        b.click("#anchor-all")
        self.assertEqual((blue(), marked()), ({"x": 10, "y": 0}, {"x": 4, "y": 0}))

    def test_frames_dropped_or_from_a_folder_come_in_natural_order(self):
        self.fresh_page()
        self.new_animation("Walk", "2")
        walk = self.frames / "walk"
        self.browser.drop_files("#stage", [walk / "step10.bmp", walk / "step2.bmp", walk / "step1.bmp"])
        self.browser.wait_for("quenfrelEditor.project().animations[0].frames.length >= 3")
        self.browser.set_files("#frame-folder-input", [walk])
        self.browser.wait_for("quenfrelEditor.project().animations[0].frames.length >= 6")
        names = [f["path"].split("/")[-1] for f in self.project()["animations"][0]["frames"]]
        self.assertEqual(names, ["step1.bmp", "step2.bmp", "step10.bmp",
                                 "step1-2.bmp", "step2-2.bmp", "step10-2.bmp"])

    def test_reorder_by_keys_and_drag(self):
        self.fresh_page()
        b = self.browser
        self.new_animation("A", "1")
        self.add_frames([self.marked_bmp, self.blue_bmp, self.black_bmp], 3)
        self.new_animation("B", "2")
        b.click("#frame-list")
        order = lambda: [f["path"].split("/")[-1] for f in self.project()["animations"][0]["frames"]]
        b.click("#animation-list li:nth-child(1)")
        b.click("#frame-list li:nth-child(3)")
        b.press("ArrowUp", "ArrowUp", 38, modifiers=1)  # Alt+Up
        self.assertEqual(order(), ["black.bmp", "marked.bmp", "blue.bmp"])
        first = b._middle("#frame-list li:nth-child(1)")
        third = b._middle("#frame-list li:nth-child(3)")
        b.drag(first, third)
        self.assertEqual(order(), ["marked.bmp", "blue.bmp", "black.bmp"])
        b.click("#frame-list li:nth-child(2)")
        b.press("Delete", "Delete", 46)
        self.assertEqual(order(), ["marked.bmp", "black.bmp"])
        names = lambda: [a["name"] for a in self.project()["animations"]]
        b.click("#animation-list li:nth-child(2)")
        b.press("ArrowUp", "ArrowUp", 38, modifiers=1)
        self.assertEqual(names(), ["B", "A"])
        self.type_into("#animation-name", "Run")
        self.type_into("#animation-block", "1x")
        self.assertIn("whole number", b.evaluate("document.getElementById('animation-problem').innerText"))
        self.assertEqual([(a["name"], a["block"]) for a in self.project()["animations"]],
                         [("Run", 2), ("A", 1)])

    def test_patch_opened_again_and_the_zip_build_the_same_bytes_and_a_reload_keeps_them(self):
        self.fresh_page()
        b = self.browser
        self.new_animation("Walk", "12")
        walk = [self.frames / "walk" / n for n in ("step1.bmp", "step2.bmp", "step10.bmp")]
        self.add_frames(walk, 3)
        self.new_animation("Sprite", "40")
        self.add_frames([self.alpha_png, BMPSUITE / "g" / "pal8.bmp"], 5)
        b.click("#stage")
        b.press("ArrowRight", "ArrowRight", 39, modifiers=SHIFT)
        _, first = self.create_patch()
        # The zip, unzipped, builds the same bytes with the command line.
        name, zipped = b.downloaded(lambda: b.click("#download-zip"))
        self.assertEqual(name, "patch.zip")
        unzipped = WORK / "unzipped"
        shutil.rmtree(unzipped, ignore_errors=True)
        with zipfile.ZipFile(_zip(WORK, zipped)) as z:
            z.extractall(unzipped)
        subprocess.run([str(QUENFREL), "build", "-o", str(WORK / "from-zip.uop"), "--quiet",
                        "--manifest", str(unzipped / "manifest.json")], check=True)
        self.assertEqual((WORK / "from-zip.uop").read_bytes(), first)
        # A reload keeps the project, and its history.
        b.evaluate("quenfrelEditor.saved()")
        before = self.project()
        self.assertEqual(b.open(URL), [])
        b.wait_for("document.body.dataset.ready")
        self.assertEqual(self.project(), before)
        _, again = self.create_patch()
        self.assertEqual(again, first)
        b.click("#stage")
        b.press("z", "KeyZ", 90, modifiers=2)
        self.assertNotEqual(self.project(), before)
        # The patch opened back gives its bytes again.
        patch = write(WORK / "opened.uop", first)
        b.set_files("#open-input", [patch])
        b.wait_for("quenfrelEditor.project().name === 'opened'")
        _, reopened = self.create_patch()
        self.assertEqual(reopened, first)
        # And the zip opened back too.
        b.set_files("#open-input", [_zip(WORK, zipped)])
        b.wait_for("quenfrelEditor.project().name === 'patch-download'")
        _, from_zip = self.create_patch()
        self.assertEqual(from_zip, first)

    def test_a_manifest_picked_with_its_frames_builds_as_the_command_line_builds_it(self):
        self.fresh_page()
        sample = Path(__file__).resolve().parents[2] / "examples" / "sample"
        self.browser.set_files("#open-input", [sample / "sample.json", *sorted(sample.glob("*.bmp"))])
        self.browser.wait_for("quenfrelEditor.project().animations.length === 2")
        _, data = self.create_patch()
        subprocess.run([str(QUENFREL), "build", "-o", str(WORK / "sample.uop"), "--quiet",
                        "--manifest", str(sample / "sample.json")], check=True)
        self.assertEqual(data, (WORK / "sample.uop").read_bytes())

    def test_center_pixel_sits_on_the_crosshair_at_every_zoom_and_the_onion_skin_under_it(self):
        self.fresh_page()
        b = self.browser
        self.new_animation("Marked", "1")
        self.add_frames([self.blue_bmp, self.marked_bmp], 2)
        b.click("#frame-list li:nth-child(2)")
        b.click("#stage")
        for _ in range(8):
            b.press("-", "Minus", 189)
        rect = b.evaluate("(() => { const r = document.getElementById('stage').getBoundingClientRect();"
                          " return [r.x + 1, r.y + 1]; })()")
        for zoom in range(1, 9):
            if zoom > 1:
                b.press("+", "Equal", 187)
            with self.subTest(zoom=zoom):
                self.assertEqual(b.evaluate("quenfrelEditor.view().zoom"), zoom)
                width, height, rows = read_png(b.screenshot())
                ox, oy = b.evaluate("quenfrelEditor.origin()")
                x0, y0 = int(rect[0] + ox), int(rect[1] + oy)
                for dy in range(zoom):
                    for dx in range(zoom):
                        self.assertEqual(rows[y0 + dy][x0 + dx][:3], (0, 255, 0))
                middle = zoom // 2
                self.assertEqual(rows[y0 - 3][x0 + middle][:3], (255, 0, 255))
                self.assertEqual(rows[y0 + middle][x0 - 3][:3], (255, 0, 255))
                self.assertEqual(rows[y0 + zoom][x0 - zoom][:3], (255, 0, 0))
                if zoom == 4:
                    Path(WORK / "crosshair-zoom4.png").write_bytes(b.screenshot())
        # The onion skin: the blue frame before, faint on white, where the
        # marked frame (offsets -4..4) leaves it bare; blue.bmp reaches -10..9.
        b.evaluate("document.getElementById('background').value = 'white';"
                   "document.getElementById('background').dispatchEvent(new Event('change'))")
        _, _, rows = read_png(b.screenshot())
        ox, oy = b.evaluate("quenfrelEditor.origin()")
        zoom = 8
        x, y = int(rect[0] + ox - 7 * zoom + 2), int(rect[1] + oy + 2)
        red, green, blue = rows[y][x][:3]
        self.assertGreater(blue, 240)
        self.assertTrue(120 < red < 230 and 120 < green < 230, rows[y][x])
        Path(WORK / "onion.png").write_bytes(b.screenshot())

    def test_bad_input_is_told_and_the_project_stays(self):
        self.fresh_page()
        b = self.browser
        self.new_animation("Keep", "5")
        self.add_frames([self.marked_bmp], 1)
        b.evaluate("quenfrelEditor.saved()")
        kept = self.project()
        not_picture = write(WORK / "bad" / "notes.png", b"these are words, not pixels\n")
        huge = write(WORK / "bad" / "huge.png", png(1, 1, [[(1, 2, 3, 255)]]))
        data = bytearray(huge.read_bytes())
        data[16:24] = struct.pack(">II", 20000, 20000)
        data[29:33] = struct.pack(">I", zlib.crc32(bytes(data[12:29])) & 0xFFFFFFFF)
        huge.write_bytes(bytes(data))
        gigabyte = WORK / "bad" / "gigabyte.bmp"
        with open(gigabyte, "wb") as file:
            file.truncate(1 << 30)
        broken = write(WORK / "bad" / "broken.uop", b"UOP\x01\x00\x00\x00" + b"\xff" * 40)
        for path, selector in ((not_picture, "#frame-input"), (huge, "#frame-input"),
                               (gigabyte, "#frame-input"), (broken, "#open-input")):
            with self.subTest(path.name):
                b.set_files(selector, [path])
                message = b.wait_for("(() => { const m = document.querySelector('#messages li.error');"
                                     " return m && m.textContent.includes(%s) && m.textContent; })()"
                                     % json.dumps(path.name))
                self.assertIn(path.name, message)
                self.assertEqual(self.project(), kept)
                self.assertEqual(b.evaluate("1 + 1"), 2)
                b.evaluate("document.getElementById('messages').replaceChildren()")
        self.assertLess(b.evaluate("performance.memory ? performance.memory.usedJSHeapSize : 0"), 1 << 28)
        self.assertEqual(b.problems(), [])


def _zip(work, data):
    path = work / "patch-download.zip"
    path.write_bytes(data)
    return path


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
