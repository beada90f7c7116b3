"""Real X input and window lookup through xdotool, as a person's mouse and
keyboard would give it: pointer moves and clicks, typed text and keys all go
to whatever window the window manager has focused."""
import subprocess
import time

from processes import TestFailure, note

# How long a window may stay on the screen after a click that closes it.
WINDOW_GONE_S = 10


class XInput:
    def __init__(self, env):
        self.env = env

    def _run(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                              text=True, timeout=30)

    def visible_windows(self, name_pattern):
        out = self._run("search", "--onlyvisible", "--name", name_pattern).stdout
        return [int(w) for w in out.split()]

    def visible_windows_of_class(self, class_name):
        """Every mapped window whose WM_CLASS is CLASS_NAME: a program's
        windows, dialogs and popups alike."""
        out = self._run("search", "--onlyvisible", "--class", f"^{class_name}$").stdout
        return [int(w) for w in out.split()]

    def geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        out = self._run("getwindowgeometry", "--shell", str(window)).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def move(self, x, y):
        self._run("mousemove", "--sync", str(x), str(y))

    def client_place(self, window):
        """(x, y, width, height) of the window's own area on the screen, as
        the X server has it."""
        out = subprocess.run(["xwininfo", "-id", str(window)], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
        return tuple(int(values[k].strip()) for k in ("Absolute upper-left X",
                                                      "Absolute upper-left Y", "Width", "Height"))

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager put
        around the window, or None while it has not said."""
        out = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=self.env,
                             capture_output=True, text=True, timeout=30).stdout
        try:
            return tuple(int(v) for v in out.split("=", 1)[1].split(","))
        except (IndexError, ValueError):
            return None

    def click(self, x, y):
        self._run("mousemove", str(x), str(y))
        self._run("click", "1")

    def click_until_gone(self, title, click, what, gone_s=WINDOW_GONE_S):
        """Makes CLICK(), a click that closes the window titled TITLE, and
        waits until no window of that title is on the screen. A click the
        window left unanswered (on a busy machine one is lost now and then)
        is made once more, as a user would, and said; WHAT names the click
        in the messages. CLICK looks for its place anew each time."""
        for attempt in (1, 2):
            click()
            deadline = time.monotonic() + gone_s
            while time.monotonic() < deadline:
                if not self.visible_windows(f"^{title}$"):
                    return
                time.sleep(0.05)
            if attempt == 1:
                note(f"{title!r} is still open {gone_s} s after {what}; making it again")
        raise TestFailure(f"{title!r} stayed open after {what}, made twice")

    def type(self, text):
        self._run("type", "--delay", "40", text)

    def key(self, *keys):
        self._run("key", "--delay", "40", *keys)

    def minimize(self, window):
        self._run("windowminimize", "--sync", str(window))

    def activate(self, window):
        """Brings the window back and gives it the focus, as a click on its
        task bar entry would (the window manager also restores it when it
        is minimized)."""
        self._run("windowactivate", "--sync", str(window))

    def focused_window(self):
        """The window that holds the keyboard focus, or None."""
        out = self._run("getwindowfocus").stdout.strip()
        return int(out) if out.isdigit() else None

    def resize(self, window, width, height):
        self._run("windowsize", "--sync", str(window), str(width), str(height))
