"""One run of the real VarnokLoader on a private desktop, with simulated
meters behind the scanned port names, driven by X input and watched through
AT-SPI and screenshots."""
import os
import subprocess
import time

from desktop_session import DesktopSession
from meter import Meter, make_sample_files
from processes import SkipTest, TestFailure, note, wait_until
from screen import NAVY, RED, Region, grab
from x_input import XInput

MAIN_WINDOW = "^Загрузка параметров расходомера"
PROGRAM_CLASS = "VarnokLoader"  # the X class of every window of the program
FILE_DIALOG = "Open"
BUTTON_PANEL_HEIGHT = 41
# A status text in bold 13-pixel letters has a few hundred pixels of the pure
# colour; stray pixels of another colour (none are expected) stay far below.
MIN_TEXT_PIXELS = 40
# How long a closed main window may stay on the screen.
CLOSE_WINDOW_GONE_S = 10
MAX_STRAY_PIXELS = 3
# Centred text stands within a letter's width of the middle (odd widths,
# letter edges that blend with the background).
MAX_CENTRE_OFFSET = 8
# How long a window that must not change after an input is watched.
UNCHANGED_WATCH_S = 1.0


class ProgramRun:
    def __init__(self, tools, workdir, shots_dir, processes):
        self.tools = tools
        self.workdir = workdir
        self.shots_dir = shots_dir
        self.processes = processes
        self.session = DesktopSession(processes, workdir)
        self.env = None
        self.x = None
        self.view = None
        self.step = 0
        self.main_window = None
        self.cursor = None

    # ---- setting up -------------------------------------------------------

    def start_desktop(self):
        self.env = self.session.start()
        # This driver reads the program through the same buses.
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                     "XDG_RUNTIME_DIR")})
        self.x = XInput(self.env)
        # Imported only now: the accessibility library finds its bus when loaded.
        try:
            from accessible_view import ProgramView
        except (ImportError, ValueError) as e:
            raise SkipTest(f"the AT-SPI Python bindings cannot be loaded: {e}")
        self.view = ProgramView("Varnokloader")

    def follow_cursor(self):
        """From now on, keeps every change of the displayed cursor."""
        from cursor_watch import CursorChanges
        self.cursor = CursorChanges(self.env["DISPLAY"])
        return self.cursor

    def cursor_at_rest(self, quiet=0.3, timeout=10):
        """The displayed cursor once it has not changed for QUIET seconds."""
        def settled():
            at, picture = self.cursor.snapshot()[-1]
            return (picture,) if time.monotonic() - max(at, asked) >= quiet else None

        asked = time.monotonic()
        return wait_until(settled, timeout, "the cursor to settle")[0]

    def close(self):
        """Lets go of the display before the desktop ends."""
        if self.cursor is not None:
            self.cursor.stop()
            self.cursor = None

    def meter(self, name, *options):
        """A simulated meter playing the instrument that OPTIONS describe."""
        return Meter(self.processes, self.tools["sim"], self.workdir, name, list(options))

    def sample_files(self, *options):
        return make_sample_files(self.tools["samples"], os.path.join(self.workdir, "files"),
                                 list(options))

    def start_program(self, ports, cwd, lock_folder=None, more_env=None):
        """Starts VarnokLoader in a /dev of its own where each scanned name
        of PORTS (e.g. "ttyUSB1") leads to a meter's terminal. Its lock
        folder /run/lock is a fresh one, or LOCK_FOLDER of the test;
        more_env is added to its environment."""
        argv = [self.tools["sandbox"]]
        for port, m in ports.items():
            argv += ["--link", f"{port}={m.link}"]
        argv += ["--"]
        if lock_folder is not None:
            argv += ["bash", "-c", 'mount --bind "$1" /run/lock && shift && exec "$@"', "bash",
                     lock_folder]
        argv += [self.tools["program"]]
        env = dict(self.env, QT_QPA_PLATFORM="xcb", **(more_env or {}))
        self.processes.start("program", argv, env, cwd=cwd)

        def window_shown():
            proc = self.processes.children["program"]
            if proc.poll() == 77:
                raise SkipTest("no private mount namespace can be had for the serial sandbox")
            self.processes.check_alive("program")
            return self.x.visible_windows(MAIN_WINDOW)

        self.main_window = wait_until(window_shown, 20, "the program's window")[0]
        self.first_place = self.x.client_place(self.main_window)

    # ---- looking ----------------------------------------------------------

    def shot(self, name):
        """A screenshot saved as NN-NAME.png in the run's folder."""
        shot = grab(self.env)
        self.save(shot, name)
        return shot

    def save(self, shot, name):
        self.step += 1
        file_name = f"{self.step:02d}-{name}.png"
        shot.save_png(os.path.join(self.shots_dir, file_name))
        note(f"screenshot {file_name}")

    def status_region(self, shot):
        x, y, w, h = self.x.geometry(self.main_window)
        # Inside the status line's one-pixel bevel.
        top = y + BUTTON_PANEL_HEIGHT + 2
        return Region(shot, x + 2, top, w - 4, y + h - 2 - top)

    def expect_status_colour(self, shot, colour, shot_name):
        region = self.status_region(shot)
        navy, red = region.count(NAVY), region.count(RED)
        want, other = (navy, red) if colour == NAVY else (red, navy)
        name = "navy" if colour == NAVY else "red"
        note(f"{shot_name}: status line pixels: {navy} navy, {red} red")
        if want < MIN_TEXT_PIXELS or other > MAX_STRAY_PIXELS:
            raise TestFailure(f"{shot_name}: the status line should be written in {name}; it has "
                              f"{navy} navy and {red} red pixels")

    def status_text_offset(self, shot, colour):
        """How far the middle of the status text in COLOUR stands from the
        middle of the status line, in pixels; None without such text."""
        region = self.status_region(shot)
        xs = [x for x, _ in region.near(colour)]
        if len(xs) < MIN_TEXT_PIXELS:
            return None
        return (min(xs) + max(xs)) / 2 - (region.x0 + region.x1) / 2

    def watch_status_blank(self, name, timeout=10):
        """Screenshots until the status line's place holds none of the
        status colours (e.g. once the window manager has finished drawing a
        window going away); returns that shot, saved as NAME."""
        def blank():
            shot = grab(self.env)
            region = self.status_region(shot)
            return shot if max(region.count(NAVY), region.count(RED)) <= MAX_STRAY_PIXELS else None

        shot = wait_until(blank, timeout, "the status line's place to be blank", interval=0.1)
        self.save(shot, name)
        return shot

    def expect_blank_status(self, shot, shot_name):
        region = self.status_region(shot)
        navy, red = region.count(NAVY), region.count(RED)
        note(f"{shot_name}: status line pixels: {navy} navy, {red} red")
        if navy > MAX_STRAY_PIXELS or red > MAX_STRAY_PIXELS:
            raise TestFailure(f"{shot_name}: the status line should be empty; it has "
                              f"{navy} navy and {red} red pixels")

    def wait_view(self, condition, timeout, what):
        """Polls the program through AT-SPI until condition(view) holds."""
        last = []

        def check():
            self.session.check_alive()
            self.processes.check_alive("program")
            v = self.view.read()
            if v is not None:
                last[:] = [v]
            return v if v is not None and condition(v) else None

        try:
            return wait_until(check, timeout, what, interval=0.1)
        except TestFailure as e:
            seen = f"; last seen: {last[0]}" if last else "; the program never answered"
            raise TestFailure(f"{e}{seen}") from None

    def wait_status(self, text, timeout=20):
        return self.wait_view(lambda v: v.status == text and not v.boxes, timeout,
                              f"the status line to read {text!r}")

    def wait_box(self, title, timeout=20):
        """Waits for a dialog other than the file dialog (or for the file
        dialog itself when TITLE is "Open"); fails at once if it has another
        title."""
        def shown(v):
            return [b for b in v.boxes if title == FILE_DIALOG or b.title != FILE_DIALOG]

        boxes = shown(self.wait_view(shown, timeout, f"a dialog titled {title!r}"))
        if [b.title for b in boxes] != [title]:
            raise TestFailure(f"expected one dialog titled {title!r}; the program shows {boxes}")
        return boxes[0]

    def watch_scan(self, name, timeout=20):
        """Screenshots while discovery runs, until the status line shows navy
        text; the program answers no AT-SPI request then, so only the screen
        shows what it says. Returns that shot, saved as NAME."""
        return self.watch_status_drawn(NAVY, name, timeout, interval=0.02)

    def watch_status_drawn(self, colour, name, timeout=10, interval=0.1, centred=False):
        """Screenshots until the status line shows text in COLOUR, e.g. while
        the window draws itself again; with CENTRED, until that text stands
        in the middle of the status line as the window is now (it is laid
        out anew for each size). Returns that shot, saved as NAME."""
        offsets = []

        def drawn():
            self.processes.check_alive("program")
            shot = grab(self.env)
            offset = self.status_text_offset(shot, colour)
            offsets.append(offset)
            if offset is None or (centred and abs(offset) > MAX_CENTRE_OFFSET):
                return None
            return shot

        name_of = "navy" if colour == NAVY else "red"
        where = "in the middle of" if centred else "in"
        try:
            shot = wait_until(drawn, timeout, f"{name_of} text {where} the status line",
                              interval=interval)
        except TestFailure as e:
            seen = offsets[-1] if offsets else None
            raise TestFailure(f"{e}; at last the status line held " + (
                f"no {name_of} text" if seen is None else f"it {seen:+.0f} px off the middle")) from None
        if centred:
            note(f"{name}: status text {offsets[-1]:+.1f} px off the middle")
        self.save(shot, name)
        return shot

    def expect_text_length(self, shot, text, known_shot, known_text):
        """The status line of SHOT holds TEXT, judged by its length: the
        status font has letters of one width, so a text's length in letters
        follows from its width, measured against KNOWN_TEXT shown in
        KNOWN_SHOT. (While the program scans, its status line can only be
        read from the screen.)"""
        width = max(self.status_region(shot).ink_width(c) for c in (NAVY, RED))
        known_width = max(self.status_region(known_shot).ink_width(c) for c in (NAVY, RED))
        letters = width * len(known_text) / known_width
        note(f"status text {width} px wide, about {letters:.2f} letters")
        if abs(letters - len(text)) > 0.9:
            raise TestFailure(
                f"the status line held a text about {letters:.1f} letters wide ({width} px; "
                f"{known_text!r} is {known_width} px); {text!r} has {len(text)}")

    def expect_main_window_centred(self, shot):
        """The main window with its frame stands in the middle of the screen,
        where it first appeared: it opened in its place and never jumped."""
        place = self.x.client_place(self.main_window)
        frame = wait_until(lambda: self.x.frame_extents(self.main_window), 10,
                           "the window manager's frame extents")
        left, right, top, bottom = frame
        x, y, w, h = place[0] - left, place[1] - top, place[2] + left + right, place[3] + top + bottom
        dx, dy = x + w / 2 - shot.width / 2, y + h / 2 - shot.height / 2
        if abs(dx) > 1 or abs(dy) > 1:
            raise TestFailure(f"the main window with its frame {(x, y, w, h)} is not centred on "
                              f"the screen ({shot.width}x{shot.height}); window area {place}, "
                              f"frame {frame}")
        if place[:2] != self.first_place[:2]:
            raise TestFailure(f"the main window first appeared at {self.first_place[:2]} and "
                              f"then moved to {place[:2]}")

    @staticmethod
    def is_centred(extents, shot):
        """The window's middle is near the screen's (the title bar above it
        moves it a little)."""
        x, y, w, h = extents
        return abs(x + w / 2 - shot.width / 2) <= 20 and abs(y + h / 2 - shot.height / 2) <= 20

    def expect_centred(self, extents, shot, what):
        if not self.is_centred(extents, shot):
            raise TestFailure(f"{what} is not centred on the screen: {extents}")

    def expect_box_centred(self, title, shot, timeout=10):
        """The dialog titled TITLE stands in the middle of the screen. Its
        place is what AT-SPI reports, which on a busy machine can for a moment
        still be the one before the window manager framed and placed it, so
        the place is waited for; the screenshot shows where it was drawn."""
        self.wait_view(lambda v: (b := v.box(title)) is not None and self.is_centred(b.extents, shot),
                       timeout, f"the dialog {title!r} centred on the screen")

    # ---- acting -----------------------------------------------------------

    def load_button_centre(self):
        x, y, w, _ = self.x.geometry(self.main_window)
        return x + w // 2, y + BUTTON_PANEL_HEIGHT // 2

    def click_load(self):
        self.x.click(*self.load_button_centre())

    def click_box_button(self, box, caption):
        """Clicks a box's button once the box is the active window: on a
        loaded machine a click on a box the window manager had not yet
        activated was now and then lost (the box stayed, unanswered). Even
        on an active box a click has been lost while the machine was busy
        with builds beside the test; a user whose click did nothing clicks
        again, and so does this, once, and says so. The box is looked for
        just before: a second click never reaches the window behind it."""
        if caption not in box.buttons:
            raise TestFailure(f"the {box.title!r} box has no button {caption!r}: {box}")

        def click():
            self.wait_keyboard_focus(box.title)
            self.x.click(*box.buttons[caption])

        self.x.click_until_gone(box.title, click, f"the click on {caption!r}")

    def wait_keyboard_focus(self, title, timeout=20):
        """Waits until the window titled TITLE holds the keyboard focus: keys
        typed sooner would go to another window."""
        wait_until(lambda: self.x.focused_window() in self.x.visible_windows(f"^{title}$"),
                   timeout, f"the keyboard focus on the window {title!r}")

    def key_to(self, title, *keys):
        """Presses KEYS once the window titled TITLE has the keyboard focus."""
        self.wait_keyboard_focus(title)
        self.x.key(*keys)

    def choose_file(self, name, clear=False):
        """Types a file name into the open file dialog and presses Return."""
        self.wait_view(lambda v: (b := v.box(FILE_DIALOG)) is not None and b.focused_text == "text",
                       20, "the file dialog with its name field focused")
        self.wait_keyboard_focus(FILE_DIALOG)
        if clear:
            self.x.key("ctrl+a")
        self.x.type(name)
        self.x.key("Return")

    def close_window(self):
        """Closes the main window the way a user does with the keyboard:
        Alt+F4, which the window manager turns into a close request for the
        window it has focused. On a loaded machine a synthetic Alt+F4 has
        now and then gone astray: the window stayed open and active, as if
        nothing had been pressed. A user would press it again; so does this,
        once, and says so."""
        for attempt in (1, 2):
            self.x.activate(self.main_window)
            wait_until(lambda: self.x.focused_window() == self.main_window, 5,
                       "the keyboard focus on the main window")
            self.x.key("alt+F4")
            deadline = time.monotonic() + CLOSE_WINDOW_GONE_S
            while time.monotonic() < deadline:
                if self.main_window not in self.x.visible_windows(MAIN_WINDOW):
                    return
                time.sleep(0.05)
            if attempt == 1:
                note(f"the window is still open {CLOSE_WINDOW_GONE_S} s after Alt+F4; "
                     f"pressing it again")
        raise TestFailure("the window stayed open after Alt+F4 twice")

    def stray_windows(self):
        """The program's mapped windows other than its main window."""
        return [w for w in self.x.visible_windows_of_class(PROGRAM_CLASS) if w != self.main_window]

    def wait_exit(self, timeout):
        """The program's exit status, once it has ended."""
        proc = self.processes.children["program"]
        try:
            return proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"the program still runs {timeout:g} s after its window "
                              f"was closed") from None

    def expect_unchanged(self, holds, what):
        """After an input that must change nothing: HOLDS(view) stays true
        all through a watch of UNCHANGED_WATCH_S; any change in it fails at
        once. (Nothing can be waited for when nothing must happen.)"""
        deadline = time.monotonic() + UNCHANGED_WATCH_S
        while True:
            v = self.wait_view(lambda v: True, 10, "the program to answer")
            if not holds(v):
                raise TestFailure(f"{what} changed the window: {v}")
            if time.monotonic() >= deadline:
                return v
            time.sleep(0.1)
