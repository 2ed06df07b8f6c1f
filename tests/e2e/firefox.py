"""A headless Firefox driven through WebDriver BiDi, the protocol its own remote agent speaks
(no geckodriver: Debian does not package one, and Firefox needs none for BiDi). The calls the
page tests make of any engine: open a page, evaluate script, press keys, click, touch, resize,
take screenshots. Debian's firefox-esr and python3-websocket."""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from children import end_with_us
from driver import BrowserUnavailable, Driver, ListeningAddress, Stop

try:
    import websocket
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import websocket


def FindFirefox():
    for name in (os.environ.get("QUIMBLE_FIREFOX"), "firefox-esr", "firefox"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


# DOM key values as WebDriver's key codes.
_KEYS = {
    "ArrowUp": "\ue013", "ArrowDown": "\ue015", "ArrowLeft": "\ue012", "ArrowRight": "\ue014",
    "Enter": "\ue007", "Escape": "\ue00c", "Backspace": "\ue003", "Tab": "\ue004",
    "Home": "\ue011", "End": "\ue010", "PageUp": "\ue00e", "PageDown": "\ue00f",
    "Delete": "\ue017", "Insert": "\ue016", "F1": "\ue031", "F5": "\ue035", "F12": "\ue03c",
}
_MODIFIERS = {"Alt": "\ue00a", "Control": "\ue009", "Meta": "\ue03d", "Shift": "\ue008"}


def KeyActions(key, modifiers=()):
    """A key with its modifiers held, as WebDriver's key actions."""
    value = _KEYS.get(key, key)
    held = [_MODIFIERS[m] for m in modifiers]
    return ([{"type": "keyDown", "value": m} for m in held] +
            [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}] +
            [{"type": "keyUp", "value": m} for m in reversed(held)])


def TouchActions(path, steps=6, hold=0.0):
    """One finger along a path, as WebDriver's pointer actions."""
    (x, y), rest = path[0], path[1:]
    actions = [{"type": "pointerMove", "x": round(x), "y": round(y)}, {"type": "pointerDown", "button": 0}]
    if hold:
        actions.append({"type": "pause", "duration": int(hold * 1000)})
    for (to_x, to_y) in rest:
        for step in range(1, steps + 1):
            actions.append({"type": "pointerMove", "x": round(x + (to_x - x) * step / steps),
                            "y": round(y + (to_y - y) * step / steps)})
        x, y = to_x, to_y
    actions.append({"type": "pointerUp", "button": 0})
    return actions


# Text as a system keyboard types it into the field that has the focus: an input event with
# no key event, as a phone's keyboard sends (the drivers of WebDriver have no such action).
INSERT_TEXT = """
const field = document.activeElement;
field.setRangeText(arguments[0], field.selectionStart, field.selectionEnd, 'end');
field.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: arguments[0],
                                              bubbles: true}));
"""


class Firefox(Driver):
    engine = "firefox"

    def __init__(self, width=1280, height=800, touch=False):
        firefox = FindFirefox()
        if firefox is None:
            raise BrowserUnavailable("no firefox on PATH (Debian's package: firefox-esr)")
        self.profile = tempfile.mkdtemp(prefix="quimble-firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            # A test's browser: no first-run pages, updates or telemetry, and sound that may
            # start without a click having been seen by the browser's own heuristics.
            for name, value in (("browser.shell.checkDefaultBrowser", False),
                                ("app.update.disabledForTesting", True),
                                ("datareporting.policy.dataSubmissionEnabled", False),
                                ("toolkit.telemetry.reportingpolicy.firstRun", False),
                                ("browser.startup.homepage_override.mstone", "ignore"),
                                ("remote.prefs.recommended", True)):
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
            if touch:  # a phone's: its only pointer a coarse one, with no hover, and touch events
                for name, value in (("ui.primaryPointerCapabilities", 1),
                                    ("ui.allPointerCapabilities", 1),
                                    ("dom.w3c_touch_events.enabled", 1)):
                    f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.process = subprocess.Popen(
            [firefox, "--headless", "--no-remote", "--profile", self.profile,
             "--remote-debugging-port=0", "--width=%d" % width, "--height=%d" % height,
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, MOZ_HEADLESS="1", TMPDIR=self.Scratch()), preexec_fn=end_with_us)
        address = ListeningAddress(self.process, r"WebDriver BiDi listening on (ws://\S+)")
        if address is None:
            self.Close()
            raise BrowserUnavailable("firefox did not offer its WebDriver BiDi socket")
        # Its agent refuses a connection that names an origin, as a page would.
        self.socket = websocket.create_connection(address.rstrip("/") + "/session", timeout=60,
                                                  suppress_origin=True)
        self.next_id = 0
        self.Call("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
        self.context = self.Call("browsingContext.getTree")["contexts"][0]["context"]

    def Scratch(self):
        """Its temporary files in the profile, which goes with it."""
        scratch = os.path.join(self.profile, "tmp")
        os.makedirs(scratch, exist_ok=True)
        return scratch

    def Call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") != self.next_id:
                continue  # an event
            if reply.get("type") == "error":
                raise RuntimeError("%s: %s %s" % (method, reply.get("error"), reply.get("message")))
            return reply.get("result", {})

    def Open(self, url):
        self.Call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def Evaluate(self, expression, awaitPromise=False):
        # Statements too, as the DevTools protocol takes them; values come back as JSON, as the
        # other engines return them.
        value = "(0, eval)(%s)" % json.dumps(expression)
        wrapped = ("Promise.resolve(%s).then(v => JSON.stringify(v === undefined ? null : v))"
                   if awaitPromise else
                   "(() => { const v = %s; return JSON.stringify(v === undefined ? null : v); })()"
                   ) % value
        result = self.Call("script.evaluate", expression=wrapped, awaitPromise=True,
                           target={"context": self.context}, userActivation=False)
        if result.get("type") == "exception":
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"].get("text")))
        return json.loads(result["result"]["value"])

    def Perform(self, *sources):
        self.Call("input.performActions", context=self.context, actions=list(sources))

    def Press(self, key, modifiers=()):
        self.Perform({"type": "key", "id": "keyboard", "actions": KeyActions(key, modifiers)})

    def InsertText(self, text):
        self.Call("script.callFunction", functionDeclaration="function () {%s}" % INSERT_TEXT,
                  arguments=[{"type": "string", "value": text}], awaitPromise=False,
                  target={"context": self.context})

    def Click(self, x, y):
        self.Perform({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                      "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                  {"type": "pointerDown", "button": 0},
                                  {"type": "pointerUp", "button": 0}]})

    def Touch(self, *path, steps=6, hold=0.0):
        self.Perform({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                      "actions": TouchActions(path, steps, hold)})

    def Resize(self, width, height, scale=3, mobile=True):
        self.Call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=scale)

    def AddScriptBeforeLoad(self, source):
        self.Call("script.addPreloadScript", functionDeclaration="() => { %s }" % source)

    def ScreenshotOf(self, x, y, width, height):
        """The box from whole pixels on, since its agent takes it from whole pixels: where in
        the shot the box begins is given with it."""
        from page import DecodePng
        left, top = int(x), int(y)
        shot = self.Call("browsingContext.captureScreenshot", context=self.context,
                         clip={"type": "box", "x": left, "y": top,
                               "width": int(x + width) + 1 - left,
                               "height": int(y + height) + 1 - top})
        _, _, rows = DecodePng(base64.b64decode(shot["data"]))
        return width, height, rows, (x - left, y - top)

    def Screenshot(self):
        return base64.b64decode(self.Call("browsingContext.captureScreenshot",
                                          context=self.context)["data"])

    def Close(self):
        try:
            if getattr(self, "socket", None):
                try:
                    self.Call("session.end")
                except Exception:
                    pass
                self.socket.close()
        except Exception:
            pass
        Stop(self.process, 10)
        shutil.rmtree(self.profile, ignore_errors=True)
