"""A desktop of its own for one case: an X server, a session bus with the
accessibility bus, optionally a window manager, and the processes under test.

Everything started here is stopped by Desktop.close(), whatever happened.
"""
import os
import signal
import subprocess
import tempfile
import time

ATSPI_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
SCREEN = "1024x768x24"


class Desktop:
    def __init__(self, workdir, window_manager=False):
        self.workdir = workdir
        self.window_manager = window_manager
        self._procs = []  # (name, Popen), stopped in reverse order
        self.env = dict(os.environ)
        # A visible display to watch the cases on, instead of a private Xvfb.
        self.shown_on = os.environ.get("TALONAR_E2E_DISPLAY")

    # -- processes --------------------------------------------------------

    def spawn(self, name, argv, env=None, **kwargs):
        log = open(os.path.join(self.workdir, name + ".log"), "wb")
        proc = subprocess.Popen(argv, env=env or self.env, stdout=kwargs.pop("stdout", log),
                                stderr=log, stdin=subprocess.DEVNULL, start_new_session=True,
                                **kwargs)
        log.close()
        self._procs.append((name, proc))
        return proc

    def log_path(self, name):
        return os.path.join(self.workdir, name + ".log")

    def start(self):
        if self.shown_on:
            self.env["DISPLAY"] = self.shown_on
        else:
            self._start_x()
        self._start_buses()
        if self.window_manager:
            self._start_window_manager()

    def _start_x(self):
        read_end, write_end = os.pipe()
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                            "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise RuntimeError("Xvfb gave no display number (see %s)" % self.log_path("xvfb"))
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def _start_buses(self):
        bus = self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        bus.stdout.close()
        if not address:
            raise RuntimeError("dbus-daemon gave no address (see %s)" % self.log_path("dbus"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.env["XDG_RUNTIME_DIR"] = self._runtime_dir()
        # Without DISPLAY it leaves the X server's root window alone (a
        # visible desktop keeps its own): programs ask the session bus.
        launcher_env = dict(self.env)
        launcher_env.pop("DISPLAY", None)
        self.spawn("atspi", [ATSPI_LAUNCHER, "--launch-immediately"], env=launcher_env)
        self._wait_for_bus_name("org.a11y.Bus")
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True, timeout=20)
        address = out.stdout.split('string "', 1)[-1].rsplit('"', 1)[0] if 'string "' in out.stdout else ""
        if not address:
            raise RuntimeError("the accessibility bus gave no address: %s" % out.stderr.strip())
        # For this side only: Qt, given it, would not publish its widgets.
        self.atspi_address = address

    def _runtime_dir(self):
        path = os.path.join(self.workdir, "runtime")
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def _wait_for_bus_name(self, name, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            out = subprocess.run(
                ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                 "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                env=self.env, capture_output=True, text=True)
            if "boolean true" in out.stdout:
                return
            time.sleep(0.05)
        raise RuntimeError("%s did not appear on the session bus" % name)

    def _start_window_manager(self):
        self.spawn("openbox", ["openbox", "--sm-disable"])
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            out = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
            if "window id" in out:
                return
            time.sleep(0.05)
        raise RuntimeError("openbox did not take the screen")

    def x(self, argv, check=True):
        """Runs an X client (xdotool, xprop, ...) on this desktop; gives stdout."""
        out = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check and out.returncode != 0:
            raise RuntimeError("%s failed: %s" % (" ".join(argv), out.stderr.strip()))
        return out.stdout

    def close(self):
        for name, proc in reversed(self._procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
            else:
                # Helpers it started (the accessibility bus, the registry) share its group.
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except (ProcessLookupError, PermissionError):
                    pass
        self._procs.clear()


def new_workdir(root, name):
    os.makedirs(root, exist_ok=True)
    return tempfile.mkdtemp(prefix=name + ".", dir=root)
