"""WebKitGTK's MiniBrowser under a virtual X display (Xvfb), driven through WebKitWebDriver by
Debian's python3-selenium: WebKit is the engine of every browser on an iPhone or an iPad. The
calls the page tests make of any engine. Its driver gives pointer actions of the mouse kind
only: a touch is made from the page's side instead, as TouchEvents at the point."""
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from children import end_with_us
from driver import BrowserUnavailable, Driver, Stop

try:
    from selenium import webdriver
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        from selenium import webdriver
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
    except ImportError:
        webdriver = None


_KEYS = {
    "ArrowUp": "ARROW_UP", "ArrowDown": "ARROW_DOWN", "ArrowLeft": "ARROW_LEFT",
    "ArrowRight": "ARROW_RIGHT", "Enter": "ENTER", "Escape": "ESCAPE", "Backspace": "BACKSPACE",
    "Tab": "TAB", "Home": "HOME", "End": "END", "PageUp": "PAGE_UP", "PageDown": "PAGE_DOWN",
    "Delete": "DELETE", "Insert": "INSERT", "F1": "F1", "F5": "F5", "F12": "F12",
}
_MODIFIERS = {"Alt": "ALT", "Control": "CONTROL", "Meta": "META", "Shift": "SHIFT"}

# A touch as a phone's browser delivers it, as pointer events of a finger at the element
# under it, then (for a tap) the click a browser makes of it. WebKitGTK builds no TouchEvents
# here (their constructor is refused where touch is not enabled).
_TOUCH = """
const [path, hold] = arguments;
const target = document.elementFromPoint(path[0][0], path[0][1]) || document.body;
const send = (type, x, y, on = target) => on.dispatchEvent(new PointerEvent(type, {
  bubbles: true, cancelable: true, composed: true, pointerId: 2, pointerType: 'touch',
  isPrimary: true, clientX: x, clientY: y, button: type === 'pointermove' ? -1 : 0,
  buttons: type === 'pointerup' ? 0 : 1}));
let [x, y] = path[0];
send('pointerdown', x, y);
const wait = (ms) => new Promise(done => setTimeout(done, ms));
return (async () => {
  if (hold) await wait(hold * 1000);
  for (const [toX, toY] of path.slice(1)) {
    for (let step = 1; step <= 6; ++step) send('pointermove', x + (toX - x) * step / 6, y + (toY - y) * step / 6);
    [x, y] = [toX, toY];
  }
  send('pointerup', x, y);
  if (path.length === 1) target.click();
})();
"""

# Text as a system keyboard types it into the field that has the focus: an input event with
# no key event, as a phone's keyboard sends (the drivers of WebDriver have no such action).
INSERT_TEXT = """
const field = document.activeElement;
field.setRangeText(arguments[0], field.selectionStart, field.selectionEnd, 'end');
field.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: arguments[0],
                                              bubbles: true}));
"""



def MissingWebKit():
    if webdriver is None:
        return "selenium is not installed (Debian's python3-selenium)"
    for program, package in (("WebKitWebDriver", "webkit2gtk-driver"), ("Xvfb", "xvfb")):
        if not shutil.which(program):
            return "%s is not installed (Debian's %s)" % (program, package)
    return None


class WebKit(Driver):
    engine = "webkit"

    def __init__(self, width=1280, height=800):
        missing = MissingWebKit()
        if missing:
            raise BrowserUnavailable(missing)
        self.home = tempfile.mkdtemp(prefix="quimble-webkit-")
        # A display of its own, for as long as the browser lives.
        self.display = None
        for number in range(90 + os.getpid() % 50, 200):
            if not os.path.exists("/tmp/.X11-unix/X%d" % number) and \
               not os.path.exists("/tmp/.X%d-lock" % number):
                self.display = ":%d" % number
                break
        self.xvfb = subprocess.Popen(
            ["Xvfb", self.display, "-screen", "0", "%dx%dx24" % (max(width, 1280), max(height, 1024)),
             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_us)
        deadline = time.monotonic() + 10
        while not os.path.exists("/tmp/.X11-unix/X%s" % self.display[1:]):
            if self.xvfb.poll() is not None or time.monotonic() > deadline:
                self.Close()
                raise BrowserUnavailable("Xvfb did not start")
            time.sleep(0.05)
        scratch = os.path.join(self.home, "tmp")  # its temporary files go with it
        os.mkdir(scratch)
        env = dict(os.environ, DISPLAY=self.display, HOME=self.home, TMPDIR=scratch,
                   XDG_RUNTIME_DIR=self.home, WEBKIT_DISABLE_COMPOSITING_MODE="1")
        env.pop("WAYLAND_DISPLAY", None)
        # The driver on the display of its own, and spoken to as any remote end.
        from selenium.webdriver.webkitgtk.service import Service
        self.driver = None
        self.service = Service(executable_path="WebKitWebDriver", env=env)
        options = webdriver.WebKitGTKOptions()
        options.add_argument("--automation")
        try:
            self.service.start()
            self.driver = webdriver.Remote(command_executor=self.service.service_url,
                                           options=options)
        except Exception as problem:
            self.Close()
            raise BrowserUnavailable("WebKitWebDriver did not start MiniBrowser: %s" % problem)
        self.driver.set_window_size(width, height)

    def Open(self, url):
        self.driver.get(url)
        if getattr(self, "before_load", None):
            self.driver.execute_script(self.before_load)

    def Evaluate(self, expression, awaitPromise=False):
        value = "(0, eval)(%s)" % json.dumps(expression)  # statements too
        if awaitPromise:
            script = ("const done = arguments[arguments.length - 1];"
                      "Promise.resolve(%s).then(v => done(JSON.stringify(v === undefined ? null : v)),"
                      " e => done(JSON.stringify({__error: String(e)})));" % value)
            value = json.loads(self.driver.execute_async_script(script))
            if isinstance(value, dict) and "__error" in value:
                raise RuntimeError("%s: %s" % (expression, value["__error"]))
            return value
        return json.loads(self.driver.execute_script(
            "const v = %s; return JSON.stringify(v === undefined ? null : v);" % value))

    def Press(self, key, modifiers=()):
        chain = ActionChains(self.driver)
        held = [getattr(Keys, _MODIFIERS[m]) for m in modifiers]
        for m in held:
            chain.key_down(m)
        value = getattr(Keys, _KEYS[key]) if key in _KEYS else key
        chain.key_down(value).key_up(value)
        for m in reversed(held):
            chain.key_up(m)
        chain.perform()

    def InsertText(self, text):
        self.driver.execute_script(INSERT_TEXT, text)

    def Click(self, x, y):
        body = self.driver.find_element("tag name", "body")
        rect = body.rect
        ActionChains(self.driver).move_to_element_with_offset(
            body, int(x - rect["x"] - rect["width"] / 2),
            int(y - rect["y"] - rect["height"] / 2)).click().perform()

    def Touch(self, *path, steps=6, hold=0.0):
        self.driver.execute_script("return " + "(function() {%s}).apply(null, arguments)" % _TOUCH,
                                   [list(p) for p in path], hold)

    def Resize(self, width, height, scale=3, mobile=True):
        self.driver.set_window_size(width, height)

    def AddScriptBeforeLoad(self, source):
        self.before_load = source  # run right after each Open instead: WebDriver has no hook

    def ScreenshotOf(self, x, y, width, height):
        """Its driver takes the whole page only: the box is found in it."""
        from page import DecodePng
        full_width, full_height, rows = DecodePng(self.Screenshot())
        scale = self.Evaluate("devicePixelRatio")
        return (round(width * scale), round(height * scale), rows, (x * scale, y * scale))

    def Screenshot(self):
        return base64.b64decode(self.driver.get_screenshot_as_base64())

    def Close(self):
        if getattr(self, "driver", None) is not None:
            try:
                self.driver.quit()
            except Exception:
                pass
            self.driver = None
        if getattr(self, "service", None) is not None:
            try:
                self.service.stop()
            except Exception:
                pass
            self.service = None
        if getattr(self, "xvfb", None) is not None:
            Stop(self.xvfb)
        shutil.rmtree(self.home, ignore_errors=True)
