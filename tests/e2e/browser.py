"""A headless Chromium driven through the DevTools protocol: open a page, press keys, click,
evaluate script, take screenshots. Debian's chromium and python3-websocket; nothing else."""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import sys
import time

from children import end_with_us
from driver import BrowserUnavailable, Driver, ListeningAddress, Stop

try:
    import websocket
except ImportError:  # a Python of its own (pyenv, a venv) does not see Debian's python3-websocket
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket


def FindChromium():
    for name in (os.environ.get("QUIMBLE_CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


# DOM key values and the Windows key codes Chromium wants beside them.
_KEYS = {
    "ArrowUp": 38, "ArrowDown": 40, "ArrowLeft": 37, "ArrowRight": 39, "Enter": 13,
    "Escape": 27, "Backspace": 8, "Tab": 9, "Home": 36, "End": 35, "PageUp": 33,
    "PageDown": 34, "Delete": 46, "Insert": 45, "F1": 112,
}
_MODIFIERS = {"Alt": 1, "Control": 2, "Meta": 4, "Shift": 8}


class Browser(Driver):
    engine = "chromium"

    def __init__(self, width=1280, height=800):
        chromium = FindChromium()
        if chromium is None:
            raise BrowserUnavailable("no chromium on PATH (Debian's package: chromium)")
        self.profile = tempfile.mkdtemp(prefix="quimble-chromium-")
        arguments = [chromium, "--headless=new", "--remote-debugging-port=0",
                     f"--user-data-dir={self.profile}", "--no-first-run", "--disable-gpu",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic", "--disable-extensions",
                     "--mute-audio", f"--window-size={width},{height}",
                     # The tests' own HTTPS host has a certificate of its own.
                     "--ignore-certificate-errors", "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")  # Chromium will not start as root without it
        # Its temporary files (org.chromium.Chromium.*) in the profile, which goes with it.
        scratch = os.path.join(self.profile, "tmp")
        os.mkdir(scratch)
        self.process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True,
                                        env=dict(os.environ, TMPDIR=scratch),
                                        preexec_fn=end_with_us)
        address = ListeningAddress(self.process, r"DevTools listening on (ws://\S+)", 30)
        if address is None:
            self.Close()
            raise BrowserUnavailable("chromium did not offer its DevTools socket")
        self.socket = websocket.create_connection(address, timeout=60)
        self.next_id = 0
        self.events = []
        target = self.Call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.Call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.Call("Page.enable")
        self.Call("Runtime.enable")

    def Call(self, method, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if method not in ("Target.createTarget", "Target.attachToTarget"):
            message["sessionId"] = self.session
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def Open(self, url):
        self.Call("Page.navigate", url=url)
        # Until the new document stands, the old one (about:blank) answers.
        self.WaitFor("location.href === %s && document.readyState === 'complete'" % json.dumps(url))

    def Evaluate(self, expression, awaitPromise=False):
        result = self.Call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=awaitPromise)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def Press(self, key, modifiers=()):
        """A key as a person presses it: a DOM key value ("ArrowUp", "Enter") or one character."""
        bits = sum(_MODIFIERS[m] for m in modifiers)
        down = {"type": "keyDown", "key": key, "modifiers": bits}
        if key in _KEYS:
            down.update(windowsVirtualKeyCode=_KEYS[key], code=key)
            if key == "Enter":
                down.update(type="keyDown", text="\r")
        else:
            down.update(type="keyDown", text=key)
            if len(key) == 1 and key.isalnum():
                down.update(windowsVirtualKeyCode=ord(key.upper()))
        self.Call("Input.dispatchKeyEvent", **down)
        self.Call("Input.dispatchKeyEvent", type="keyUp", key=key, modifiers=bits,
                  **({"windowsVirtualKeyCode": down["windowsVirtualKeyCode"]}
                     if "windowsVirtualKeyCode" in down else {}))

    def Click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.Call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def Emulate(self, width, height, scale=3):
        """A phone or a tablet: its screen, its pixel density, and touch in place of a mouse."""
        self.Resize(width, height, scale)
        self.Call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

    def Resize(self, width, height, scale=3, mobile=True):
        """The same device at another size: turned, or with its browser's bars shown."""
        self.Call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=mobile)

    def Touch(self, *path, steps=6, hold=0.0):
        """One finger down at the first point, along the path through the others, and up: a tap
        where the path is one point, a swipe where it is more; held `hold` seconds first."""
        (x, y), rest = path[0], path[1:]
        self.Call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        if hold:
            time.sleep(hold)
        for (to_x, to_y) in rest:
            for step in range(1, steps + 1):
                at = {"x": x + (to_x - x) * step / steps, "y": y + (to_y - y) * step / steps}
                self.Call("Input.dispatchTouchEvent", type="touchMove", touchPoints=[at])
            x, y = to_x, to_y
        self.Call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def InsertText(self, text):
        """Text as a system keyboard types it into the field that has the focus."""
        self.Call("Input.insertText", text=text)

    def AddScriptBeforeLoad(self, source):
        self.Call("Page.addScriptToEvaluateOnNewDocument", source=source)

    def Screenshot(self):
        return base64.b64decode(self.Call("Page.captureScreenshot", format="png")["data"])

    def ScreenshotOf(self, x, y, width, height):
        """A box of the page in CSS pixels, as the screen shows it: its width and height in
        pixels, its rows of (r, g, b), and where in them the box begins."""
        from page import DecodePng
        shot = self.Call("Page.captureScreenshot", format="png", clip={
            "x": x, "y": y, "width": width, "height": height, "scale": 1})
        return (*DecodePng(base64.b64decode(shot["data"])), (0, 0))

    def Close(self):
        try:
            if getattr(self, "socket", None):
                self.socket.close()
        except Exception:
            pass
        Stop(self.process)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.Close()
