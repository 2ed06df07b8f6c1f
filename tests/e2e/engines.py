"""The browser engine the page tests run in, named by QUIMBLE_ENGINE: "chromium" (headless,
through the DevTools protocol), "firefox" (headless, through WebDriver BiDi) or "webkit"
(WebKitGTK's MiniBrowser under Xvfb, through WebKitWebDriver). Each driver gives the same few
calls; what only one engine's protocol reaches is asked of it by name."""
import os

ENGINE = os.environ.get("QUIMBLE_ENGINE", "chromium")


def Missing():
    """Why the engine cannot be had here, or None."""
    if ENGINE == "chromium":
        import browser
        return None if browser.FindChromium() else \
            "no chromium on PATH (Debian's chromium, installed by tools/setup-test-machine)"
    if ENGINE == "firefox":
        import firefox
        return None if firefox.FindFirefox() else \
            "no firefox on PATH (Debian's firefox-esr, installed by tools/setup-test-machine)"
    if ENGINE == "webkit":
        import webkit
        return webkit.MissingWebKit()
    return "QUIMBLE_ENGINE names no engine: %r" % ENGINE


def Launch(width=1280, height=800, touch=False):
    """`touch`: a phone's browser, whose pointer is a finger (Chromium and Firefox; WebKit's
    MiniBrowser has no such setting, and its driver no touch)."""
    if ENGINE == "firefox":
        import firefox
        return firefox.Firefox(width, height, touch)
    if ENGINE == "webkit":
        import webkit
        return webkit.WebKit(width, height)
    import browser
    return browser.Browser(width, height)


def Only(*engines):
    """Why a test that needs one of these engines' own protocol is skipped here, or None."""
    if ENGINE in engines:
        return None
    return "reached only through %s's own protocol, not %s's" % (" or ".join(engines), ENGINE)
