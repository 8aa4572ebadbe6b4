"""One case: a fresh desktop, the simulated registrar and the real program,
and the steps an operator takes, each checked against what the screen shows.
"""
import os
import resource
import re
import signal
import subprocess
import time

from desktop import Desktop, new_workdir

FORM_CAPTION = "Утилита Talonar"
APP_NAME = "talonar"
BOX_ROLES = ("dialog", "alert")

# Generous: sanitizer builds of a Qt program are several times slower.
SLOW = float(os.environ.get("TALONAR_E2E_SLOW", "1"))
T_START = 30 * SLOW
T_UI = 10 * SLOW
# A command with no answer ends after about 5 s (the link's wait).
T_COMMAND = 15 * SLOW


class CaseFailed(Exception):
    pass


class Like:
    """A box text known by a rule rather than in full (it reads as `describe`)."""

    def __init__(self, describe, rule):
        self.describe = describe
        self.rule = rule

    def __call__(self, text):
        return self.rule(text)

    def __repr__(self):
        return self.describe


# The file size limit of a program whose trace is "full": with SIGXFSZ
# ignored each write to a file at the limit fails (EFBIG), as on a full disk.
SIZE_LIMIT = 1 << 20


def at_size_limit():
    resource.setrlimit(resource.RLIMIT_FSIZE, (SIZE_LIMIT, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def text_rule(text):
    """A box text, or a Like: the test a label's text must pass."""
    return text if callable(text) else text.__eq__


class Run:
    def __init__(self, case, programs, outdir):
        self.case = case
        self.programs = programs
        self.workdir = new_workdir(outdir, case.name)
        self.desktop = Desktop(self.workdir, window_manager=case.window_manager)
        self.step_name = "start"
        self.shots = 0
        self.app = None
        self.app_log = "talonar"
        self.app_env = None
        self.starts = 0
        # Requests the registrar had when each later program started: the
        # sequence numbers begin anew there.
        self.fresh_at = []
        self.screen = None
        self.t0 = time.monotonic()

    # -- set-up -----------------------------------------------------------

    def start(self):
        self.desktop.start()
        # The accessibility library connects when loaded: only now.
        os.environ["DISPLAY"] = self.desktop.env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.desktop.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["AT_SPI_BUS_ADDRESS"] = self.desktop.atspi_address
        import screen
        self.screen = screen.Screen(self.desktop, APP_NAME)
        self._wait = screen.wait
        port = self.case.port
        if port is None:
            port = self._start_sim()
        env = {k: v for k, v in self.desktop.env.items() if not k.startswith("TALONAR_COM")}
        env.update({"TALONAR_COM%d" % self.case.com: port, "QT_QPA_PLATFORM": "xcb",
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        env.pop("QT_ACCESSIBILITY", None)
        # A journal of the case's own: nothing an earlier case left is told.
        env["XDG_STATE_HOME"] = os.path.join(self.workdir, "state")
        if self.case.trace is not None:
            env["TALONAR_TRACE"] = self.trace_path()
        self.app_env = env
        self.start_app()
        if self.case.start_box:
            self.box(self.case.start_box, timeout=T_START)
        self.check_start_state()

    def start_app(self):
        """The program, started on this desktop (again: with the same journal)."""
        self.starts += 1
        if self.starts > 1:
            self.fresh_at.append(len(self.wire()))
        self.app_log = "talonar" if self.starts == 1 else "talonar-%d" % self.starts
        extra = {"preexec_fn": at_size_limit} if self.case.trace == "full" else {}
        self.app = self.desktop.spawn(self.app_log, [self.programs["talonar"]], env=self.app_env, **extra)
        self.step("the window appears")
        wid = self._wait("window", lambda: self._window_id(FORM_CAPTION)
                         or (self.app.poll() is not None and "ended"), T_START)
        if wid == "ended":
            self.fail("the program running", extra=" its output:\n%s\n" % self.tail(self.app_log))
        if not wid:
            self.fail("a window captioned %r" % FORM_CAPTION)
        self.window_id = wid

    def check_start_state(self):
        self.expect("the form in the accessibility tree", lambda f: True, T_START)
        if self.case.window_manager:
            self.check_main_window_kind()
        else:
            # No window manager gives focus: the operator's first click would.
            self.desktop.x(["xdotool", "windowfocus", "--sync", self.window_id])
        self.step("start-up state")
        self.expect("COM1 and 19200 бод selected, tabbed area hidden, Button2 'Подключить'",
                    lambda f: self.combo(f, "Последовательный порт:").name == "COM1"
                    and self.combo(f, "Скорость:").name == "19200 бод"
                    and not self.visible_tabs(f)
                    and self.button(f, "Подключить") is not None, T_START)

    def _start_sim(self):
        path_file = os.path.join(self.workdir, "sim.path")
        # The same user's state as the window's: there the simulator says
        # where it is, for the window's port list.
        env = dict(self.desktop.env, XDG_STATE_HOME=os.path.join(self.workdir, "state"))
        self.desktop.spawn(
            "sim", [self.programs["sim"], "--path-file", path_file,
                    "--record", self.record_path()] + self.case.sim, env=env)
        if not self._wait("sim", lambda: os.path.exists(path_file), T_START):
            self.fail("the simulator's device path")
        with open(path_file) as f:
            self.sim_device = f.readline().strip()
        return self.sim_device

    def sim_item(self):
        """The simulator's item in the window's port list."""
        return "%s: симулятор talonar-sim" % self.sim_device[len("/dev/"):]

    def _window_id(self, caption):
        out = self.desktop.x(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % caption],
                             check=False).split()
        return out[0] if out else None

    def close(self):
        self.desktop.close()

    # -- reading the screen ----------------------------------------------

    def windows(self):
        return self.screen.windows()

    def form(self):
        for w in self.windows():
            if w.name == FORM_CAPTION and w.role not in BOX_ROLES:
                return w
        return None

    def boxes(self):
        return [w for w in self.windows() if w.role in BOX_ROLES and w.visible]

    @staticmethod
    def find(root, role, name=None):
        for w in root.walk():
            if w.role == role and (name is None or w.name == name) and w.visible:
                return w
        return None

    def button(self, f, name):
        return self.find(f, "push button", name)

    @staticmethod
    def beside(f, label_text, role):
        """The visible control of this role on the row of a label, right of it."""
        label = next((w for w in f.walk() if w.role == "label" and w.name == label_text
                      and w.visible), None)
        if label is None:
            return None
        lx, ly, lw, lh = label.rect
        row = ly + lh // 2
        best = None
        for w in f.walk():
            if w.role != role or not w.visible:
                continue
            x, y, width, h = w.rect
            if y <= row <= y + h and x >= lx + lw - 2:
                if best is None or x < best.rect[0]:
                    best = w
        return best

    def combo(self, f, label_text):
        return self.beside(f, label_text, "combo box")

    def edit(self, f, label_text):
        return self.beside(f, label_text, "text")

    @staticmethod
    def status_line(f):
        """The status line of the page on show: the wide edit box at its foot."""
        lines = [w for w in f.walk() if w.role == "text" and w.visible and w.rect[2] > 400]
        return lines[0] if lines else None

    @staticmethod
    def visible_tabs(f):
        return [w.name for w in f.walk() if w.role == "page tab" and w.visible]

    @staticmethod
    def current_tab(f):
        """The tab whose page is on show (pages and tabs are listed in the same order)."""
        tabs = [w.name for w in f.walk() if w.role == "page tab"]
        for pane in f.walk():
            if pane.role == "layered pane":
                for i, page in enumerate(pane.children):
                    if page.visible and i < len(tabs):
                        return tabs[i]
        return None

    def state_line(self, f):
        """Label11, right of Button2: connection state."""
        b2 = self.button(f, "Подключить") or self.button(f, "Отключить")
        for w in f.walk():
            if w.role == "label" and w.visible and abs(w.center[1] - b2.center[1]) < 8 \
                    and w.rect[0] > b2.rect[0]:
                return w.name
        return None

    def checked(self, f):
        return [w.name for w in f.walk() if w.role == "check box" and w.visible
                and "checked" in w.states]

    # -- failing readably -------------------------------------------------

    def step(self, name):
        self.step_name = name
        if os.environ.get("TALONAR_E2E_VERBOSE"):
            print("%7.2f %s" % (time.monotonic() - self.t0, name), flush=True)

    def screenshot(self, label):
        from PIL import ImageGrab
        self.shots += 1
        path = os.path.join(self.workdir, "%02d-%s.png" % (self.shots, re.sub(r"\W+", "_", label)))
        try:
            ImageGrab.grab(xdisplay=self.desktop.env["DISPLAY"]).save(path)
        except Exception as e:  # the screen is what is being reported, not the cause
            return "(no screenshot: %s)" % e
        return path

    def shown(self):
        lines = []
        for w in self.windows():
            lines.append("  window %s" % w.describe())
            for c in w.walk():
                if c is not w and c.visible and c.role not in ("filler", "layered pane", "list",
                                                               "list item", "page tab list"):
                    lines.append("    " + c.describe())
        if not lines:
            lines.append("  (no window of the program could be read)")
        alive = self.app.poll() is None
        lines.append("  program %s" % ("running" if alive else "ended with status %s" % self.app.returncode))
        return "\n".join(lines)

    def fail(self, expected, extra=""):
        shot = self.screenshot("failure")
        raise CaseFailed("case %s\n step: %s\n expected: %s\n%s screen showed:\n%s\n screenshot: %s\n logs: %s"
                         % (self.case.name, self.step_name, expected, extra, self.shown(), shot,
                            self.workdir))

    def expect(self, expected, check, timeout=None):
        """Waits until check(form) holds (the form must be there, with no box open)."""
        def probe():
            if self.app.poll() is not None:
                return "ended"
            f = self.form()
            if f is None or self.boxes():
                return None
            try:
                return f if check(f) else None
            except (AttributeError, TypeError):  # a control not found yet
                return None
        f = self._wait(expected, probe, timeout or T_UI)
        if f == "ended":
            self.fail(expected + " (but the program ended, status %s)" % self.app.returncode)
        if f is None:
            self.fail(expected)
        return f

    # -- the operator's actions ------------------------------------------

    def click_button(self, name):
        self.step("click %r" % name)
        f = self.expect("a button %r, enabled" % name,
                        lambda f: "enabled" in self.button(f, name).states)
        self.screen.click(self.button(f, name))

    def click_tab(self, name, expect_shown=True):
        self.step("pick the tab %r" % name)
        f = self.expect("a tab %r" % name, lambda f: name in self.visible_tabs(f))
        tab = next(w for w in f.walk() if w.role == "page tab" and w.name == name and w.visible)
        self.screen.click(tab)
        if expect_shown:
            self.expect("the tab %r on show" % name, lambda f: self.current_tab(f) == name)

    def box(self, text, close_by="click", timeout=None, last=False):
        """Waits for a message box with this text (or Like), checks it and closes it;
        `last`: the program is to end once it is closed (a step after says how)."""
        self.step("message box %r" % text)
        matches = text_rule(text)

        def probe():
            boxes = self.boxes()
            return boxes if boxes else None
        boxes = self._wait("box", probe, timeout or T_COMMAND)
        if not boxes:
            self.fail("a message box %r" % text)
        if len(boxes) != 1:
            self.fail("one message box %r" % text)
        b = boxes[0]
        texts = [w.name for w in b.walk() if w.role == "label" and w.visible and w.name]
        buttons = [w for w in b.walk() if w.role == "push button" and w.visible]
        if not any(matches(t) for t in texts):
            self.fail("a message box %r" % text)
        if b.name != APP_NAME or [w.name for w in buttons] != ["OK"]:
            self.fail("the box captioned %r with one button OK" % APP_NAME)
        if self.case.window_manager:
            self.check_box_placement(text)
        if close_by is None:  # left open for what the case does next
            return
        if close_by == "enter":
            self.screen.key("Return")
        else:
            self.screen.click(buttons[0])
        self.step("after the box %r closed" % text)
        if last:
            return
        # The next box may follow at once; this one must be gone.
        def gone():
            if self.app.poll() is not None:
                return True  # reported just below
            return self.form() is not None and not any(
                matches(w.name) for b in self.boxes() for w in b.walk() if w.role == "label")
        closed = self._wait("box gone", gone, T_UI)
        if self.app.poll() is not None:
            self.fail("the program still running after the box %r closed (it ended with status %s)"
                      % (text, self.app.returncode))
        if not closed:
            self.fail("the box %r closed" % text)
        if self.case.window_manager and not self.boxes():
            self.step("focus back on the form after the box %r" % text)
            if not self._wait("focus", lambda: self.active_window() == self.window_id, T_UI):
                self.fail("the form to be the active window again (active: %s)"
                          % self.active_window())

    def type_into(self, edit_label, text):
        self.step("type %r beside %r" % (text, edit_label))
        f = self.expect("an edit box beside %r" % edit_label, lambda f: self.edit(f, edit_label))
        self.screen.click(self.edit(f, edit_label))
        self.screen.key("ctrl+a", "BackSpace")
        if text:
            self.screen.type(text)
        self.expect("%r beside %r" % (text, edit_label),
                    lambda f: self.edit(f, edit_label).text == text)

    def choose(self, combo_label, item):
        """Picks an item of a drop-down with the pointer: open the list, click the item."""
        self.step("choose %r beside %r" % (item, combo_label))
        f = self.expect("a drop-down beside %r" % combo_label, lambda f: self.combo(f, combo_label))
        combo = self.combo(f, combo_label)
        # The arrow at the right end opens the list, also of an editable drop-down.
        x, y, w, h = combo.rect
        self.screen.click_at(x + w - 6, y + h // 2)

        def listed():
            for win in self.windows():
                for c in win.walk():
                    if c.role == "list item" and c.name == item and c.visible:
                        return c
            return None
        entry = self._wait("list", listed, T_UI)
        if entry is None:
            self.fail("the list of %r open with %r" % (combo_label, item))
        self.screen.click(entry)
        self.expect("%r chosen beside %r" % (item, combo_label),
                    lambda f: self.combo(f, combo_label).name == item)

    def texts_whole(self, label):
        """A screenshot of the screen as it is; every text on it shown whole."""
        from PIL import Image
        from textfit import TextFit
        self.step("every text of %s shown whole" % label)
        self.expect("the form, no box open", lambda f: True)
        # Judged once drawing has settled: two grabs in a row alike.
        from PIL import ImageChops, ImageGrab
        grab = lambda: ImageGrab.grab(xdisplay=self.desktop.env["DISPLAY"])
        previous = grab()

        def settled():
            nonlocal previous
            time.sleep(0.1)
            current = grab()
            same = ImageChops.difference(current, previous).getbbox() is None
            previous = current
            return same
        self._wait("drawn", settled, T_UI)
        path = self.screenshot(label)
        fit = TextFit(Image.open(path))
        problems = []
        for window in self.windows():
            for w in window.walk():
                problems += fit.problems(w)
        if problems:
            self.fail("no text cut short on %s (screenshot %s)" % (label, path),
                      extra=" cut short:\n   " + "\n   ".join(problems) + "\n")
        return path

    # -- under a window manager ------------------------------------------

    def xprop(self, window, *props):
        return self.desktop.x(["xprop", "-id", window] + list(props), check=False)

    def active_window(self):
        out = self.desktop.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False)
        return str(int(out.rsplit("#", 1)[-1].split(",")[0], 16)) if "#" in out else None

    def geometry(self, window):
        """Client area on the screen: x, y, width, height."""
        info = self.desktop.x(["xwininfo", "-id", window])
        get = lambda key: int(info.split(key + ":", 1)[1].split()[0])
        return (get("Absolute upper-left X"), get("Absolute upper-left Y"),
                get("Width"), get("Height"))

    def stacking(self):
        out = self.desktop.x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        return [str(int(w, 16)) for w in out.split("#", 1)[-1].replace(",", " ").split()] \
            if "#" in out else []

    def check_main_window_kind(self):
        self.step("the main window's kind")
        props = self.xprop(self.window_id, "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_STATE", "WM_NORMAL_HINTS")
        if "WM_TRANSIENT_FOR:  not found" not in props:
            self.fail("a main window transient for no other", extra=" xprop: %s\n" % props)
        window_type = props.split("_NET_WM_WINDOW_TYPE(ATOM) =", 1)[-1].splitlines()[0].strip()
        if window_type != "_NET_WM_WINDOW_TYPE_NORMAL":
            self.fail("window type _NET_WM_WINDOW_TYPE_NORMAL", extra=" xprop: %s\n" % props)
        if "SKIP_TASKBAR" in props or "SKIP_PAGER" in props:
            self.fail("a taskbar entry (no skip state)", extra=" xprop: %s\n" % props)
        # Caption hints: close, no minimise or maximise (Motif hints' functions).
        motif = self.xprop(self.window_id, "_MOTIF_WM_HINTS")
        if "=" in motif:
            flags, functions = [int(v, 16) for v in motif.split("=", 1)[1].split(",")[:2]]
            MWM_HINTS_FUNCTIONS, MINIMIZE, MAXIMIZE, CLOSE = 0x1, 0x8, 0x10, 0x20
            if flags & MWM_HINTS_FUNCTIONS and (functions & (MINIMIZE | MAXIMIZE)
                                                or not functions & CLOSE):
                self.fail("a caption with a close button only", extra=" xprop: %s\n" % motif)
        # Fixed size: the minimum and the maximum are the window's size.
        x, y, w, h = self.geometry(self.window_id)
        if "minimum size: %d by %d" % (w, h) not in props or \
                "maximum size: %d by %d" % (w, h) not in props:
            self.fail("a fixed size of %dx%d" % (w, h), extra=" xprop: %s\n" % props)
        self.step("the window manager activated the form")
        if not self._wait("active", lambda: self.active_window() == self.window_id, T_START):
            self.fail("the form active (active: %s)" % self.active_window())

    def check_box_placement(self, text):
        self.step("the box %r over the form" % text)
        last = {}

        def placed():
            """None when all holds; else what does not (the box may still be on its way)."""
            ids = self.desktop.x(["xdotool", "search", "--onlyvisible", "--name",
                                  "^%s$" % APP_NAME], check=False).split()
            ids = [i for i in ids if i != self.window_id]
            if len(ids) != 1:
                return "one box window on the screen, got %r" % ids, ""
            box = ids[0]
            props = self.xprop(box, "WM_TRANSIENT_FOR", "_NET_FRAME_EXTENTS")
            owner = props.split("window id #", 1)[-1].split()[0] if "window id #" in props else None
            if owner is None or str(int(owner, 16)) != self.window_id:
                return "the box owned by the form (WM_TRANSIENT_FOR)", " xprop: %s\n" % props
            order = self.stacking()
            if box not in order or self.window_id not in order or \
                    order.index(box) < order.index(self.window_id):
                return "the box stacked above the form", " stacking: %r\n" % order
            if self.active_window() != box:
                return "the box to have the focus (active: %s, box: %s)" \
                    % (self.active_window(), box), ""
            bx, by, bw, bh = self.geometry(box)
            fx, fy, fw, fh = self.geometry(self.window_id)
            caption = int(props.split("_NET_FRAME_EXTENTS(CARDINAL) =", 1)[-1].split(",")[2]) \
                if "_NET_FRAME_EXTENTS(CARDINAL)" in props else 0
            dx = (bx + bw / 2) - (fx + fw / 2)
            dy = (by + bh / 2) - (fy + fh / 2)
            # Across the form: to the pixel; up and down: within the caption bar's height.
            if abs(dx) > 2 or abs(dy) > caption + 2:
                return "the box centred on the form", " box %r, form %r\n" % (
                    (bx, by, bw, bh), (fx, fy, fw, fh))
            return None

        def probe():
            last["problem"] = placed()
            return last["problem"] is None
        if not self._wait("box placed", probe, T_UI):
            expected, extra = last["problem"]
            self.fail(expected, extra=extra)

    # -- the end ------------------------------------------------------------

    def wait_exit(self, how):
        self.step("program ends (%s)" % how)
        try:
            status = self.app.wait(timeout=T_START)
        except subprocess.TimeoutExpired:
            self.fail("the program ended after %s" % how)
        if status != 0:
            self.fail("exit status 0 after %s, got %s" % (how, status),
                      extra=" program output:\n%s\n" % self.tail(self.app_log))

    def kill_app(self):
        """SIGKILL, as a power cut or the task manager would end it: no
        handler runs. Waits until its window and its accessible are gone."""
        self.step("SIGKILL")
        os.killpg(self.app.pid, signal.SIGKILL)
        try:
            status = self.app.wait(timeout=T_UI)
        except subprocess.TimeoutExpired:
            self.fail("the program ended by SIGKILL")
        if status != -signal.SIGKILL:
            self.fail("the program ended by SIGKILL, got status %s" % status)
        self.step("the killed program's window gone")
        if not self._wait("gone", lambda: not self._window_id(FORM_CAPTION)
                          and self.screen._app() is None, T_UI):
            self.fail("no window and no accessible of the killed program")

    def close_form(self, how):
        self.request_close(how)
        self.wait_exit(how)

    def request_close(self, how):
        if how == "button":
            self.click_button("Закрыть")
        elif how == "wm-close":
            self.step("close request from the caption (WM_DELETE_WINDOW)")
            self._close_request()
        elif how == "caption-button":
            self.step("click the close button of the caption bar")
            x, y, w, h = self.geometry(self.window_id)
            props = self.xprop(self.window_id, "_NET_FRAME_EXTENTS")
            left, right, top, bottom = [int(v) for v in props.split("=", 1)[1].split(",")]
            # The window manager's theme puts it at the right end of the bar.
            self.screen.click_at(x + w + right - top // 2 - 2, y - top // 2)
        elif how == "sigterm":
            self.step("SIGTERM")
            self.app.send_signal(signal.SIGTERM)
        elif how == "sighup":
            self.step("SIGHUP: the session went away")
            self.app.send_signal(signal.SIGHUP)

    def _close_request(self):
        # What a window manager sends when the caption's close button is
        # pressed: WM_PROTOCOLS / WM_DELETE_WINDOW.
        from Xlib import X, display, protocol
        d = display.Display(self.desktop.env["DISPLAY"])
        try:
            window = d.create_resource_object("window", int(self.window_id))
            protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            if delete not in (window.get_wm_protocols() or []):
                self.fail("the form to accept WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            d.sync()  # delivered before the connection goes
        finally:
            d.close()

    def tail(self, name, lines=40):
        try:
            with open(self.desktop.log_path(name), errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def record_path(self):
        return os.path.join(self.workdir, "wire.txt")

    def replies(self):
        return self.wire("reply")

    def trace_path(self):
        if self.case.trace == "file":
            return os.path.join(self.workdir, "trace.txt")
        if self.case.trace == "full":
            # Grown to the program's file size limit: every write fails.
            path = os.path.join(self.workdir, "trace.txt")
            with open(path, "wb") as f:
                f.truncate(SIZE_LIMIT)
            return path
        return self.case.trace

    def wire(self, what="request"):
        """Request frames the simulator received (or, with "reply", the pieces
        it wrote back), in order, as bytes."""
        out = []
        try:
            with open(self.record_path()) as f:
                for line in f:
                    kind, _, hexbytes = line.strip().partition(" ")
                    if kind == what:
                        out.append(bytes.fromhex(hexbytes))
        except OSError:
            pass
        return out
