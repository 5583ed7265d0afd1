#!/usr/bin/env python3
"""Photographs a page in headless chromium, as the page test sees it.

Usage: scripts/screenshot-page.py URL OUT.png [WIDTH HEIGHT]
Example: scripts/screenshot-page.py 'file:///tmp/p/index.html#zoom=6&paused' docs/preview-page.png
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from headless_chromium import Browser  # noqa: E402


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__.strip())
    width, height = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (800, 600)
    with Browser(width, height) as browser:
        problems = browser.open(sys.argv[1])
        for problem in problems:
            print("page: " + problem, file=sys.stderr)
        with open(sys.argv[2], "wb") as out:
            out.write(browser.screenshot())
    print("wrote %s: %dx%d" % (sys.argv[2], width, height))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
