#!/usr/bin/env python3
"""Photographs the editor page with the sample's walk on the crosshair, as a
user leaves it: an animation made, its frames picked, the onion skin on.

Usage: scripts/screenshot-editor.py PAGE.html OUT.png
Example: scripts/screenshot-editor.py out/editor/web/quenfrel-editor.html docs/editor-page.png
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_chromium import Browser  # noqa: E402

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "sample")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    url = "file://" + os.path.abspath(sys.argv[1])
    with Browser(1200, 760) as b:
        problems = b.open(url)
        b.evaluate("new Promise(r => { const q = indexedDB.deleteDatabase('quenfrel-editor');"
                   " q.onsuccess = q.onerror = r; })")
        problems += b.open(url)
        b.wait_for("document.body.dataset.ready")
        b.click("#add-animation")
        for selector, text in (("#animation-name", "Walk"), ("#animation-block", "12")):
            b.evaluate("document.querySelector('%s').select()" % selector)
            b.call("Input.insertText", {"text": text}, session=True)
            b.evaluate("document.querySelector('%s').blur()" % selector)
        b.set_files("#frame-input", [os.path.join(SAMPLE, "walk%d.bmp" % n) for n in (1, 2, 3)])
        b.wait_for("quenfrelEditor.project().animations[0].frames.length === 3")
        b.click("#frame-list li:nth-child(2)")
        b.click("#stage")
        for _ in range(5):
            b.press("+", "Equal", 187)
        for _ in range(8):
            b.press("ArrowDown", "ArrowDown", 40)
        b.evaluate("quenfrelEditor.checkNow()")
        b.evaluate("document.getElementById('messages').replaceChildren()")
        with open(sys.argv[2], "wb") as out:
            out.write(b.screenshot())
        problems += b.problems()
    for problem in problems:
        print("page: " + problem, file=sys.stderr)
    print("wrote " + sys.argv[2])
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
