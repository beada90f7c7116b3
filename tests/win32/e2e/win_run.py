"""One run of VarnokLoader.exe under wine, seen from inside the wine sandbox:
the program started under the sandbox's wine server, read and driven by
win-driver.exe (Win32 calls) and by real X input (xdotool), and checked on
screenshots of the X display."""
import os
import subprocess
import time

from meter import Meter
from processes import TestFailure, note, wait_until
from screen import NAVY, RED, Region, grab
from x_input import XInput

# A status text in bold 13-pixel letters has a few hundred pixels of the pure
# colour; stray pixels of the other colour (none are expected) stay far below.
MIN_TEXT_PIXELS = 40
MAX_STRAY_PIXELS = 3
DRIVER_LIMIT_S = 60


def expect(condition, message):
    if not condition:
        raise TestFailure(message)


def windows_path(path):
    """The name wine gives a file of this machine (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Facts:
    """What win-driver printed: each key with its values in order."""

    def __init__(self, text, status):
        self.status = status
        self.values = {}
        for line in text.splitlines():
            key, _, value = line.partition("\t")
            self.values.setdefault(key, []).append(value)

    def get(self, key, default=None):
        return self.values.get(key, [default])[0]

    def all(self, key):
        return self.values.get(key, [])

    def rect(self, key):
        return tuple(int(v) for v in self.get(key).split())

    def buttons(self):
        """{caption: (id, x, y, w, h)} of a dialog's buttons."""
        result = {}
        for value in self.all("button"):
            parts = value.split(" ", 5)
            result[parts[5] if len(parts) > 5 else ""] = tuple(int(p) for p in parts[:5])
        return result

    def __repr__(self):
        return repr(self.values)


class MeterLog(Meter):
    """A meter that the outer run started; here only its log is read."""

    def __init__(self, name, log):  # noqa: the meter process runs outside the sandbox
        self.name = name
        self.log = log
        self.link = None


class CursorWatch:
    """win-driver watch-cursor running beside the test: the cursor handle
    that Windows reports, with the moment of each change in the system's
    monotonic seconds (wine's performance counter runs on the raw monotonic
    clock, whose distance from the adjusted one is measured here)."""

    def __init__(self, run, until_status, limit):
        self.limit = limit
        self.raw_to_monotonic = time.monotonic() - time.clock_gettime(time.CLOCK_MONOTONIC_RAW)
        # Unbuffered (bufsize=0): the first line is read a byte at a time, so
        # the lines behind it stay in the pipe for communicate(), which reads
        # the pipe itself. A buffered first read took the next lines (the
        # cursor at rest, when the driver wrote it in the same moment) into a
        # buffer that communicate() never looks at, and the cursor of the
        # work then passed for the one at rest.
        self.proc = subprocess.Popen(["wine", run.driver_exe, "watch-cursor", until_status,
                                      str(limit * 1000)], stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     bufsize=0)
        # The first line comes once the driver runs and has seen the cursor
        # at rest: changes are seen from then on.
        first = self.proc.stdout.readline().decode()
        if not first.startswith("clock\t"):
            raise TestFailure(f"win-driver watch-cursor did not start: {first!r}")

    def changes(self):
        """[(monotonic seconds, cursor handle)], once the watch has ended."""
        try:
            out, _ = self.proc.communicate(timeout=self.limit + 10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise TestFailure("win-driver watch-cursor did not end") from None
        result = []
        for line in out.decode().splitlines():
            key, _, value = line.partition("\t")
            if key == "cursor":
                micros, handle = value.split()
                result.append((int(micros) / 1e6 + self.raw_to_monotonic, int(handle)))
        if self.proc.returncode != 0:
            raise TestFailure(f"the cursor did not come back to the arrow after the work: {result}")
        return result


class WinRun:
    def __init__(self, state):
        self.state = state
        self.out = state["out"]
        self.program = state["program"]
        self.driver_exe = state["driver"]
        self.workdir = state["workdir"]
        self.samples = state.get("samples")
        self.meters = {name: MeterLog(name, m["log"]) for name, m in state["meters"].items()}
        self.env = dict(os.environ)
        self.x = XInput(self.env)
        self.step = 0
        self.proc = None

    # ---- the program --------------------------------------------------------

    def start_program(self):
        log = open(os.path.join(self.out, "program.log"), "wb")
        self.proc = subprocess.Popen(["wine", self.program], cwd=self.workdir,
                                     stdin=subprocess.DEVNULL, stdout=log,
                                     stderr=subprocess.STDOUT)
        log.close()
        note(f"started VarnokLoader.exe (pid {self.proc.pid})")

        def shown():
            if self.proc.poll() is not None:
                raise TestFailure(f"VarnokLoader.exe ended at once with status "
                                  f"{self.proc.returncode}")
            return self.driver("window", check=False).status == 0

        wait_until(shown, 30, "the program's window", interval=0.1)

    def close_program(self, limit=20):
        """The window's system Close command; returns the exit status."""
        self.driver("close-main")
        try:
            return self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"the program did not end within {limit} s of closing its window")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def wine_step(self, *args, limit=60):
        """A wine command (reg, ...) that must succeed."""
        done = subprocess.run(["wine", *args], capture_output=True, timeout=limit,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise TestFailure(f"wine {' '.join(args)} failed: {done.stdout!r} {done.stderr!r}")

    # ---- win-driver ------------------------------------------------------------

    def driver(self, *args, check=True):
        done = subprocess.run(["wine", self.driver_exe, *args], capture_output=True,
                              timeout=DRIVER_LIMIT_S, stdin=subprocess.DEVNULL)
        facts = Facts(done.stdout.decode("utf-8", "replace"), done.returncode)
        if check and done.returncode != 0:
            raise TestFailure(f"win-driver {' '.join(args)} failed ({done.returncode}): {facts}")
        return facts

    def window(self):
        return self.driver("window")

    def watch_cursor(self, until_status, limit=60):
        """Starts following the cursor that Windows reports, until the status
        line reads UNTIL_STATUS and the cursor first seen is back."""
        return CursorWatch(self, until_status, limit)

    def status(self):
        return self.driver("status")

    def wait_status(self, text, timeout=30):
        facts = self.driver("wait-status", text, str(int(timeout * 1000)), check=False)
        if facts.status != 0:
            raise TestFailure(f"the status line reads {facts.get('status')!r}, "
                              f"not {text!r}, after {timeout} s")
        return self.status()

    # ---- screen ---------------------------------------------------------------

    def shot(self, name):
        self.step += 1
        shot = grab(self.env)
        shot.save_png(os.path.join(self.out, f"{self.step:02d}-{name}.png"))
        return shot

    def status_region(self, shot):
        x, y, w, h = self.window().rect("pnMess")
        return Region(shot, x + 1, y + 1, w - 2, h - 2)

    def expect_status_colour(self, shot, colour, what):
        region = self.status_region(shot)
        other = RED if colour == NAVY else NAVY
        want, stray = region.count(colour), region.count(other)
        name = "navy" if colour == NAVY else "red"
        expect(want >= MIN_TEXT_PIXELS and stray <= MAX_STRAY_PIXELS,
               f"{what}: the status line is not drawn in {name} ({want} pixels of it, "
               f"{stray} of the other colour); see the screenshots")

    def wait_status_drawn(self, colour, timeout=10):
        """Screenshots until the status line shows text in COLOUR (e.g. while
        the window draws itself again); returns that shot."""
        def drawn():
            shot = grab(self.env)
            return shot if self.status_region(shot).count(colour) >= MIN_TEXT_PIXELS else None

        return wait_until(drawn, timeout, "the status line drawn", interval=0.1)

    def expect_blank_status(self, shot, what):
        region = self.status_region(shot)
        expect(region.count(NAVY) + region.count(RED) <= MAX_STRAY_PIXELS,
               f"{what}: the status line should be empty")

    # ---- real X input ------------------------------------------------------------

    def load_button_centre(self):
        x, y, w, h = self.window().rect("btnLoad")
        return x + min(w, self.window().rect("client")[2]) // 2, y + h // 2

    def click_load(self):
        """A mouse click in the middle of the load button."""
        self.x.click(*self.load_button_centre())

    def click_at_centre(self, rect):
        x, y, w, h = rect
        self.x.click(x + w // 2, y + h // 2)

    def x_window(self, title):
        """The X window of a visible top-level window with this title."""
        ids = wait_until(lambda: self.x.visible_windows(f"^{title}$"), 10,
                         f"the X window titled {title!r}")
        return ids[0]

    def focus(self, title):
        """Gives the keyboard focus to the window titled TITLE, as a click
        on it would."""
        window = self.x_window(title)
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)],
                       env=self.env, capture_output=True, timeout=30)
        wait_until(lambda: self.x.focused_window() == window, 10,
                   f"the keyboard focus on the window {title!r}")

    def key(self, title, *keys):
        self.focus(title)
        self.x.key(*keys)

    def click_close_button(self, title):
        """Clicks the close button that the window manager draws at the right
        end of the window's title bar, and waits until the window is gone;
        the place is read anew for a second click (on a busy machine it may
        have been read while the window was still being framed)."""
        def click():
            x, y = self.close_button_point(title)
            note(f"clicking the close button of {title!r} at {x},{y}")
            self.x.click(x, y)

        self.x.click_until_gone(title, click, "the click on its close button")

    def close_button_point(self, title):
        """Where the close button of the window titled TITLE stands, once the
        window stands still (two reads of its place alike)."""
        window = self.x_window(title)

        def place():
            try:
                return self.x.client_place(window)
            except (KeyError, ValueError):
                return None  # gone meanwhile

        def settled():
            first = place()
            time.sleep(0.1)
            return first if first and place() == first else None

        left, top, width, _ = wait_until(settled, 10, f"the window {title!r} standing still")
        extents = self.x.frame_extents(window)
        if extents is None:
            raise TestFailure(f"no frame extents for {title!r}")
        _, right_ext, top_ext, _ = extents
        # The close button stands last in openbox's title bar, about one
        # half title-bar height from the frame's right edge.
        return left + width + right_ext - max(8, top_ext // 2), top - top_ext // 2
