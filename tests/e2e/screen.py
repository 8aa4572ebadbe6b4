"""What the screen shows, read through the accessibility tree (AT-SPI), and
the operator's hands: real pointer clicks and key presses through XTest
(xdotool).

Import only after the desktop's buses are in the environment: the AT-SPI
library connects when it is loaded.
"""
import time

import pyatspi
from gi.repository import GLib

S = pyatspi  # state and role constants


class Widget:
    """One accessible object as it was when the screen was read."""

    def __init__(self, role, name, text, states, rect, children):
        self.role = role
        self.name = name
        self.text = text      # edit boxes: their text; others None
        self.states = states  # set of names: showing, enabled, checked, selected, focused, active
        self.rect = rect      # (x, y, width, height) on the screen, or None when not laid out
        self.children = children
        self.char_rects = None  # edit boxes: the screen box of the first and last character

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()

    @property
    def visible(self):
        return ("showing" in self.states and self.rect is not None
                and self.rect[2] > 0 and self.rect[3] > 0)

    @property
    def center(self):
        x, y, w, h = self.rect
        return x + w // 2, y + h // 2

    def describe(self):
        parts = [self.role, repr(self.name)]
        if self.text is not None:
            parts.append("text=%r" % self.text)
        flags = [s for s in ("checked", "selected", "focused", "active") if s in self.states]
        if "enabled" not in self.states:
            flags.append("disabled")
        if flags:
            parts.append("[" + ",".join(flags) + "]")
        return " ".join(parts)


_STATES = {
    "showing": S.STATE_SHOWING, "enabled": S.STATE_ENABLED, "checked": S.STATE_CHECKED,
    "selected": S.STATE_SELECTED, "focused": S.STATE_FOCUSED, "active": S.STATE_ACTIVE,
}


def _read(acc):
    role = acc.getRoleName()
    name = acc.name or ""
    st = acc.getState()
    states = {k for k, v in _STATES.items() if st.contains(v)}
    rect = None
    try:
        e = acc.queryComponent().getExtents(S.DESKTOP_COORDS)
        if e.width > 0 and e.height > 0:
            rect = (e.x, e.y, e.width, e.height)
    except NotImplementedError:
        pass
    text = None
    char_rects = None
    if role in ("text", "password text"):
        t = acc.queryText()
        text = t.getText(0, -1)
        if t.characterCount > 0 and rect is not None:
            char_rects = [tuple(t.getCharacterExtents(i, S.DESKTOP_COORDS))
                          for i in (0, t.characterCount - 1)]
    children = [_read(acc.getChildAtIndex(i)) for i in range(acc.childCount)]
    w = Widget(role, name, text, states, rect, [c for c in children if c is not None])
    w.char_rects = char_rects
    return w


class Screen:
    """The program's windows as the accessibility tree publishes them."""

    def __init__(self, desktop, app_name):
        self.desktop = desktop
        self.app_name = app_name

    def _app(self):
        reg = pyatspi.Registry.getDesktop(0)
        for i in range(reg.childCount):
            app = reg.getChildAtIndex(i)
            if app is not None and app.name == self.app_name:
                return app
        return None

    def windows(self):
        """The program's top-level windows, read now; [] while it does not answer."""
        # Let the library take in the change events queued for it.
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        try:
            app = self._app()
            if app is None:
                return []
            app.clearCache()
            return [_read(app.getChildAtIndex(i)) for i in range(app.childCount)]
        except Exception:  # busy in a command, or gone: nothing can be read this instant
            return []

    # -- input ------------------------------------------------------------

    def click(self, widget):
        x, y = widget.center
        self.click_at(x, y)

    def click_at(self, x, y):
        # No --sync: it waits for the pointer to move, which it does not
        # when it is already there (the same button twice).
        self.desktop.x(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def key(self, *keys):
        self.desktop.x(["xdotool", "key", "--delay", "30"] + list(keys))

    def type(self, text):
        self.desktop.x(["xdotool", "type", "--delay", "30", text])


def wait(what, probe, timeout):
    """Calls probe() until it gives something true; gives that, or None."""
    deadline = time.monotonic() + timeout
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > deadline:
            return None
        time.sleep(0.05)
