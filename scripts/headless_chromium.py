"""Drives Debian's chromium without a display through its DevTools protocol.

The protocol travels over two pipes (--remote-debugging-pipe: commands on the
browser's descriptor 3, answers and events on 4, each message JSON ended by a
NUL byte), so nothing beyond Python's standard library is needed and no port is
opened. One browser start serves a whole test: pages are loaded, looked at,
typed into and photographed one after the other.
"""

import base64
import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib


class BrowserError(RuntimeError):
    pass


class Browser:
    def __init__(self, width=800, height=600, executable=None):
        self.executable = executable or shutil.which("chromium") or "chromium"
        self.profile = tempfile.mkdtemp(prefix="quenfrel-chromium-")
        commands_read, commands_write = os.pipe()
        answers_read, answers_write = os.pipe()

        def give_pipes():
            os.dup2(commands_read, 3)
            os.dup2(answers_write, 4)

        self.process = subprocess.Popen(
            [self.executable, "--headless", "--no-sandbox", "--disable-gpu",
             "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
             "--force-color-profile=srgb", "--hide-scrollbars",
             "--user-data-dir=" + self.profile, "about:blank"],
            pass_fds=(3, 4), preexec_fn=give_pipes,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(commands_read)
        os.close(answers_write)
        self.commands = os.fdopen(commands_write, "wb")
        self.answers = answers_read
        self.pending = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log", "DOM"):
            self.call(domain + ".enable", session=True)
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
                  session=True)

    def _read_message(self):
        while b"\0" not in self.pending:
            data = os.read(self.answers, 1 << 16)
            if not data:
                raise BrowserError("chromium closed its pipe")
            self.pending += data
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self.session
        self.commands.write(json.dumps(message).encode() + b"\0")
        self.commands.flush()
        while True:
            answer = self._read_message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise BrowserError(method + ": " + answer["error"].get("message", ""))
                return answer.get("result", {})
            self.events.append(answer)

    def open(self, url):
        """Loads the page and waits for its load event; returns the problems it
        reported meanwhile (console errors, uncaught exceptions, failed loads)."""
        # By way of an empty page: an address that differs from the one shown only
        # after its '#' would not load the page again.
        for address in ("about:blank", url):
            self.events = []
            self.call("Page.navigate", {"url": address}, session=True)
            while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
                self.events.append(self._read_message())
        # Two animation frames, so that what the page draws on load is on screen.
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        return self.problems()

    def problems(self):
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                found.append("exception: " + details.get("exception", {}).get(
                    "description", details.get("text", "")))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append("console.error: " + " ".join(
                    str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append("log: " + params["entry"].get("text", ""))
        return found

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session=True)
        if "exceptionDetails" in result:
            raise BrowserError(expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def press(self, key, code, key_code, text=None, modifiers=0):
        """A key pressed and let go; `modifiers`: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift."""
        down = {"type": "keyDown", "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                "modifiers": modifiers}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down, session=True)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "windowsVirtualKeyCode": key_code,
                                             "modifiers": modifiers}, session=True)
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def click(self, selector):
        """A left click in the middle of the first element that `selector` finds."""
        x, y = self._middle(selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1}, session=True)
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def wait_for(self, expression, timeout=30.0):
        """Waits until `expression` is true in the page; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise BrowserError("timed out waiting for " + expression)
            time.sleep(0.05)

    def set_files(self, selector, paths):
        """Gives the file input that `selector` finds these files, as a user who
        picks them does; the input then fires its change event."""
        root = self.call("DOM.getDocument", {"depth": 0}, session=True)["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": selector},
                         session=True)["nodeId"]
        self.call("DOM.setFileInputFiles", {"nodeId": node,
                                            "files": [os.path.abspath(p) for p in paths]},
                  session=True)

    def drop_files(self, selector, paths):
        """Drags these files (or folders) from outside onto the element that
        `selector` finds and drops them there."""
        x, y = self._middle(selector)
        data = {"items": [], "files": [os.path.abspath(p) for p in paths], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.call("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data},
                      session=True)

    def drag(self, start, end, steps=8, modifiers=0):
        """A left-button drag from one point of the page to another."""
        def mouse(kind, x, y, buttons):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "buttons": buttons,
                       "clickCount": 1, "modifiers": modifiers}, session=True)
        mouse("mousePressed", start[0], start[1], 1)
        for i in range(1, steps + 1):
            mouse("mouseMoved", start[0] + (end[0] - start[0]) * i / steps,
                  start[1] + (end[1] - start[1]) * i / steps, 1)
        mouse("mouseReleased", end[0], end[1], 0)
        self.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def catch_downloads(self, folder):
        """Downloads go into `folder` from now on; see downloaded()."""
        self.call("Browser.setDownloadBehavior", {"behavior": "allowAndName",
                                                  "downloadPath": str(folder),
                                                  "eventsEnabled": True})
        self.download_folder = folder

    def downloaded(self, action, timeout=60.0):
        """Runs `action` (which starts one download) and returns the download's
        suggested file name and bytes once it is complete."""
        self.events = [e for e in self.events
                       if not e.get("method", "").startswith("Browser.download")]
        action()
        deadline = time.monotonic() + timeout
        name = guid = None
        while True:
            for event in self.events:
                params = event.get("params", {})
                if event.get("method") == "Browser.downloadWillBegin":
                    name, guid = params["suggestedFilename"], params["guid"]
                elif (event.get("method") == "Browser.downloadProgress" and
                      params.get("guid") == guid and params.get("state") == "completed"):
                    with open(os.path.join(self.download_folder, guid), "rb") as file:
                        return name, file.read()
                elif event.get("method") == "Browser.downloadProgress" and params.get(
                        "state") == "canceled":
                    raise BrowserError("the download was cancelled")
            if time.monotonic() > deadline:
                raise BrowserError("no download completed")
            self.evaluate("1")  # lets the events arrive
            time.sleep(0.05)

    def _middle(self, selector):
        return self.evaluate(
            "(() => { const r = document.querySelector(%s).getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % json.dumps(selector))

    def screenshot(self):
        """The page as shown, as PNG bytes."""
        return base64.b64decode(self.call("Page.captureScreenshot", {"format": "png"},
                                          session=True)["data"])

    def close(self):
        try:
            self.call("Browser.close")
        except BrowserError:
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def read_png(data):
    """Decodes an 8-bit, non-interlaced PNG (grey, RGB, palette-free RGBA, grey
    with alpha) into (width, height, rows), each row a list of (r, g, b, a)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise ValueError("unsupported PNG layout")
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else
                                      up if pb <= pc else corner)) & 255
        previous = line
        pixels = []
        for x in range(width):
            v = line[x * channels:(x + 1) * channels]
            if channels == 1:
                pixels.append((v[0], v[0], v[0], 255))
            elif channels == 2:
                pixels.append((v[0], v[0], v[0], v[1]))
            elif channels == 3:
                pixels.append((v[0], v[1], v[2], 255))
            else:
                pixels.append(tuple(v))
        rows.append(pixels)
    return width, height, rows
