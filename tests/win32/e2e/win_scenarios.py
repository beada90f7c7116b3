"""What a service engineer does with VarnokLoader.exe on Windows, played
under wine, and what must follow. Each scenario names the simulated meters
that sit behind which COM ports and the instrument its sample files are made
for; the outer run starts them, the scenario itself runs inside the wine
sandbox (WinRun)."""
import os
import re
import time

from cursor_checks import describe, expect_busy_while, expect_idle_after
from meter import (NETWORK_PARAM_START, NETWORK_PROBE, POINT_TO_POINT_PROBE,
                   TABLE_START_REQUEST, TABLE_STATE_REQUEST)
from processes import note, wait_until
from program_texts import (CONNECTED, DONE, NOT_CONNECTED, SHRINK_BY_10, TABLE_FILE_CORRUPT,
                           TABLE_NOT_LOADED, WAIT, MAIN_CAPTION, TEXTS)
from screen import NAVY, RED
from win_run import expect, windows_path

CAPTION = MAIN_CAPTION
MAIN_TITLE = re.escape(MAIN_CAPTION)
FILE_ERROR_TITLE = "Varnokloader"
TABLE_IMAGE = "table-276 check-codes ok"
PARAM_IMAGE = "param-50 check-codes ok"

# Every status text of the program; each must fit the status line on one line.
STATUS_TEXTS = [TEXTS[name] for name in (
    "kTextWait", "kTextConnected", "kTextNotConnected", "kTextNotSupported",
    "kTextNeedPointToPoint", "kTextWrongSize", "kTextDone", "kTextTypeMismatch",
    "kTextSerialMismatch", "kTextTableFileCorrupt", "kTextTableLinkLost", "kTextReplyCorrupt",
    "kTextTableNotLoaded", "kTextBadTableCode", "kTextBadParamBlockCode",
    "kTextParamFileCorrupt", "kTextParamLinkLost", "kTextCancelled")]

TABLE_METER = ["--type", "7", "--version", "41", "--serial", "39303132"]
# On a real 9600-baud line the meter has the last of 276 bytes about 0.3 s
# after the program wrote it; the program waits that long for its answer.
SLOW_LINE = ["--final-delay-ms", "300"]
NETWORK_PARAM_METER = ["--type", "5", "--version", "35", "--serial", "36323137",
                       "--protocol", "net"]
POINT_TO_POINT_PARAM_METER = ["--type", "16", "--version", "102", "--serial", "31323334"]
POINT_TO_POINT_PARAM_START = bytes([0xAA, 0x09])
SCALE_METER = ["--type", "7", "--version", "40", "--serial", "39303132", "--scale", "3"]
SCALE_FILES = ["--type", "7", "--version", "40", "--serial", "39303132", "--scale", "2"]

# Client area and button panel at 96 DPI.
CLIENT = (491, 94)
PANEL_HEIGHT = 41
RESIZED = (700, 160)


class Scenario:
    """Scenarios with the same meters and files run one after the other in
    one wine session (the program started afresh for each)."""

    def __init__(self, run, meters, files=None, limit=150):
        self.run = run          # function(WinRun)
        self.meters = meters    # {name: (COM number, flowmeter-sim options)}
        self.files = files      # make-sample-files options, or None
        self.limit = limit      # seconds for the part inside the sandbox

    def setting(self):
        """What the scenario needs set up outside the sandbox."""
        return repr((sorted((n, c, tuple(o)) for n, (c, o) in self.meters.items()),
                     self.files))


# ---- checks shared by the scenarios -----------------------------------------

def connected(run):
    v = run.wait_status(CONNECTED)
    expect(v.get("load-enabled") == "1", "the load button is disabled although an instrument "
                                         "was found")
    # The button holds the keyboard focus from the start: Space or Enter
    # loads without a click.
    expect(v.get("load-focused") == "1", "the load button does not hold the keyboard focus")
    run.expect_status_colour(run.shot("connected"), NAVY, "connected")


def sample(run, name):
    return windows_path(os.path.join(run.samples, name))


def choose(run, name):
    """Waits for the file dialog and opens NAME from the sample folder in it."""
    run.driver("file-dialog", "20000")
    run.driver("choose-file", sample(run, name))


def images_since(meter, mark):
    return [v for k, v in meter.entries()[mark:] if k == "image"]


def load_finished(run, meter, mark, image):
    v = run.wait_status(DONE)
    expect(v.get("load-enabled") == "1", "the load button is disabled after a load")
    run.expect_status_colour(run.shot("loaded"), NAVY, "loaded")
    images = wait_until(lambda: images_since(meter, mark), 10,
                        "the meter to log the image it took")
    expect(images == [image], f"the meter took {images}, expected [{image!r}]")
    port_closed(meter, mark)


def port_closed(meter, mark):
    wait_until(lambda: meter.closed_since(mark), 10, "the program to close the meter's port")


def centred(rect, area, what, slack=2):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    dx = (x + w / 2) - (ax + aw / 2)
    dy = (y + h / 2) - (ay + ah / 2)
    expect(abs(dx) <= slack and abs(dy) <= slack,
           f"{what} is not centred on the screen: {rect} in {area}")


def scaled(px, dpi):
    """A size given at 96 DPI as the window scales it (MulDiv rounding)."""
    return (px * dpi + 48) // 96


def expect_main_window_look(run, dpi=96):
    w = run.window()
    expect(w.get("dpi") == str(dpi), f"the window runs at {w.get('dpi')} DPI, not {dpi}")
    expect(w.get("caption") == CAPTION, f"the caption reads {w.get('caption')!r}")
    client = w.rect("client")
    want = (scaled(CLIENT[0], dpi), scaled(CLIENT[1], dpi))
    expect(client[2:] == want, f"the client area is {client[2:]}, not {want}")
    centred(w.rect("frame"), w.rect("work-area"), "the main window")
    styles = {k: w.get(k) for k in ("sizing-border", "system-menu", "minimize-box",
                                    "maximize-box", "scroll-bars")}
    expect(styles == {"sizing-border": "1", "system-menu": "1", "minimize-box": "1",
                      "maximize-box": "0", "scroll-bars": "0"}, f"window styles: {styles}")
    expect_layout(w)
    fits = run.driver("fits", *STATUS_TEXTS, check=False)
    expect(fits.status == 0, f"a status text does not fit on one line: {fits.all('width')}")


def expect_layout(w):
    """The button panel spans the top at 41 px (at 96 DPI); the button covers
    it (2 px wider); the status line takes the rest."""
    dpi = int(w.get("dpi"))
    panel, overhang = scaled(PANEL_HEIGHT, dpi), scaled(2, dpi)
    cx, cy, cw, ch = w.rect("client")
    expect(w.rect("pnBtn") == (cx, cy, cw, panel), f"pnBtn at {w.rect('pnBtn')}")
    expect(w.rect("btnLoad") == (cx, cy, cw + overhang, panel),
           f"btnLoad at {w.rect('btnLoad')}")
    expect(w.get("btnLoad-parent") == "100", "btnLoad is not held by pnBtn")
    expect(w.rect("pnMess") == (cx, cy + panel, cw, ch - panel),
           f"pnMess at {w.rect('pnMess')}")


def at_rest(cursor, quiet=0.3, timeout=10):
    """The displayed cursor once it has not changed for QUIET seconds."""
    asked = time.monotonic()

    def settled():
        at, picture = cursor.snapshot()[-1]
        return (picture,) if time.monotonic() - max(at, asked) >= quiet else None

    return wait_until(settled, timeout, "the cursor to settle")[0]


# A click that must change nothing is watched this long: any change in it
# fails at once. (Nothing can be waited for when nothing must happen.)
UNCHANGED_WATCH_S = 1.0


def unchanged_for(run, holds, what):
    """HOLDS(status facts) stays true over the watch after an input."""
    deadline = time.monotonic() + UNCHANGED_WATCH_S
    while True:
        v = run.status()
        expect(holds(v), f"{what}: {v}")
        if time.monotonic() >= deadline:
            return


# ---- scenarios ------------------------------------------------------------------

def silent_ports(run):
    """Three silent ports: the window comes up centred with its look, shows
    "Подождите, пожалуйста..." in navy with the hourglass at the pointer for
    the whole scan (both probes on each port), then gives up in red with the
    arrow back and the button disabled; clicks, resizing, minimizing and
    restoring start no new scan; closing the window ends the program."""
    from cursor_watch import CursorChanges
    # The pointer rests where the window will open (the middle of the screen).
    run.x.move(512, 384)
    cursor = CursorChanges(run.env["DISPLAY"])
    try:
        started = time.monotonic()
        run.start_program()
        expect_main_window_look(run)
        v = run.wait_status(WAIT)
        expect(v.get("load-enabled") == "0", "the load button is enabled during the scan")
        run.expect_status_colour(run.shot("scanning"), NAVY, "scanning")
        run.wait_status(NOT_CONNECTED, timeout=60)
        took = time.monotonic() - started
        note(f"the scan of 3 silent ports gave up after about {took:.1f} s")
        expect(took >= 5, f"the scan gave up after {took:.1f} s: too soon for 6 read time-outs")
        idle = at_rest(cursor)
        probes = sorted(at for m in run.meters.values() for at, kind, _ in m.timeline()
                        if kind == "in")
        changes = cursor.snapshot()
        note(f"X cursor changes from the first probe on: {describe(changes, idle, probes[0])}")
        # The scan waits a second for an answer after the last probe.
        expect_busy_while(changes, idle, probes[0], probes[-1] + 0.5, "the scan of silent ports")
        expect_idle_after(changes, idle, probes[-1], "the scan of silent ports")
    finally:
        cursor.stop()

    v = run.status()
    expect(v.get("load-enabled") == "0", "the load button is enabled although nothing was found")
    run.expect_status_colour(run.shot("not-connected"), RED, "not-connected")
    for name, meter in run.meters.items():
        sent, held = meter.openings()
        expect(sent == [POINT_TO_POINT_PROBE, NETWORK_PROBE] and not held,
               f"{name}: each probe should open, ask once and close; got "
               f"{[s.hex(' ') for s in sent]}, still held: {held}")
    heard = {name: len(m.entries()) for name, m in run.meters.items()}

    run.click_load()
    unchanged_for(run, lambda v: v.get("status") == NOT_CONNECTED,
                  "a click on the disabled button changed the status line")
    main = run.x_window(MAIN_TITLE)
    run.x.resize(main, *RESIZED)
    wait_until(lambda: run.window().rect("client")[2:] == RESIZED, 10,
               "the window to take the size {}x{}".format(*RESIZED))
    expect_layout(run.window())
    run.expect_status_colour(run.shot("resized"), RED, "resized")
    run.x.minimize(main)
    wait_until(lambda: main not in run.x.visible_windows(f"^{MAIN_TITLE}$"), 10,
               "the window to be minimized")
    run.x.activate(main)
    wait_until(lambda: main in run.x.visible_windows(f"^{MAIN_TITLE}$"), 10,
               "the window to come back")
    run.expect_status_colour(run.wait_status_drawn(RED), RED, "restored")
    expect(run.status().get("status") == NOT_CONNECTED, "restoring the window changed it")
    status = run.close_program()
    expect(status == 0, f"the program ended with status {status}")
    spoken = [n for n, m in run.meters.items() if len(m.entries()) != heard[n]]
    expect(not spoken, f"after the scan the ports {spoken} were used again")


def table_load(run):
    """A whole table load on COM2, started by a real mouse click; the file
    dialog has no read-only box and opens with nothing filled in; the next
    click scans again, the dialog then holds the last file, and taking it
    loads it again; a third time Escape cancels: empty status, port closed."""
    meter = run.meters["meter"]
    run.start_program()
    connected(run)
    mark = meter.mark()
    run.x.move(*run.load_button_centre())
    cursor = run.watch_cursor(DONE)
    run.click_load()
    d = run.driver("file-dialog", "20000")
    expect(d.get("name") == "", f"the first file dialog holds the name {d.get('name')!r}")
    expect(d.get("read-only-box") == "0", "the file dialog shows a read-only box")
    note(f"the file dialog is titled {d.get('title')!r}")
    run.shot("file-dialog")
    run.driver("choose-file", sample(run, "table.tbl"))
    load_finished(run, meter, mark, TABLE_IMAGE)
    hourglass_during_transfer(cursor.changes(), meter, mark)
    heard = meter.received(mark)
    state, start = heard.find(TABLE_STATE_REQUEST), heard.find(TABLE_START_REQUEST)
    expect(0 <= state < start, f"expected the state request before the start request; "
                               f"the meter got {heard.hex(' ')}")

    # The next click identifies the meter again; the dialog holds the last
    # file (wine and Windows show its name and open in its folder), and
    # taking it as it is loads that file again although the program's
    # working folder is another one.
    mark = meter.mark()
    run.click_load()
    d = run.driver("file-dialog", "20000")
    expect(POINT_TO_POINT_PROBE in meter.received(mark),
           "the click after a load did not identify the meter again")
    last = sample(run, "table.tbl")
    expect(d.get("name", "").lower() in (last.lower(), "table.tbl"),
           f"the file dialog holds {d.get('name')!r}, not the last chosen file {last!r}")
    run.shot("file-dialog-again")
    run.driver("accept-file")
    load_finished(run, meter, mark, TABLE_IMAGE)

    mark = meter.mark()
    run.click_load()
    d = run.driver("file-dialog", "20000")
    run.key(d.get("title"), "Escape")
    v = run.driver("wait-status", "", "10000", check=False)
    expect(v.status == 0, f"after Escape in the file dialog the status line reads "
                          f"{v.get('status')!r}")
    expect(run.status().get("load-enabled") == "1", "the button is disabled after a cancel")
    run.expect_blank_status(run.shot("cancelled"), "cancelled")
    port_closed(meter, mark)


def hourglass_during_transfer(changes, meter, mark):
    """From the first table byte until the meter's final answer (held back
    as on a slow line) Windows shows the hourglass; then the arrow, the
    cursor shown before the load."""
    idle = changes[0][1]
    line = meter.timeline(mark)
    ready = next(i for i, (_, kind, value) in enumerate(line)
                 if kind == "out" and value == 0x55)
    first_byte = next(at for at, kind, _ in line[ready:] if kind == "in")
    answered = next(at for at, kind, _ in line if kind == "final")
    note(f"cursor changes from the first table byte on: {describe(changes, idle, first_byte)}; "
         f"final answer at {answered - first_byte:+.3f} s")
    expect_busy_while(changes, idle, first_byte, answered, "the table transfer")
    expect_idle_after(changes, idle, answered, "the table transfer")


MOUSE_KEY = r"HKCU\Control Panel\Mouse"
# The double-click time while the quick pair is clicked: long enough that a
# busy machine still gets the second click in within it.
DOUBLE_CLICK_MS = 4000


def quick_second_click(run):
    """A click on the load button, Escape in the file dialog, and at once a
    second click on the same spot, well within the double-click time: the
    second click is a click like the first and opens the file dialog again
    (after a new scan, as Escape ended the link)."""
    run.wine_step("reg", "add", MOUSE_KEY, "/v", "DoubleClickSpeed", "/t", "REG_SZ", "/d",
                  str(DOUBLE_CLICK_MS), "/f")
    try:
        meter = run.meters["meter"]
        run.start_program()
        connected(run)
        note("connected")
        x, y = run.load_button_centre()
        run.x.move(x, y)
        mark = meter.mark()
        first = time.monotonic()
        run.x.click(x, y)
        dialog = run.x_window("Open")
        wait_until(lambda: run.x.focused_window() == dialog, 10,
                   "the keyboard focus on the file dialog")
        run.x.key("Escape")
        wait_until(lambda: not run.x.visible_windows("^Open$"), 10, "the file dialog to close")
        run.x.click(x, y)
        apart = time.monotonic() - first
        note(f"the second click came {apart:.2f} s after the first")
        expect(apart < DOUBLE_CLICK_MS / 1000,
               f"the two clicks were {apart:.1f} s apart, beyond the double-click time: "
               f"this run could not try a double-click")
        d = run.driver("file-dialog", "20000", check=False)
        expect(d.status == 0, "the second click of a quick pair did not open the file dialog")
        expect(POINT_TO_POINT_PROBE in meter.received(mark),
               "the second click did not identify the meter again")
        note(f"file dialog X window {dialog} closed, and opened again by the second click")
        run.driver("cancel-file")
    finally:
        run.stop()
        run.wine_step("reg", "delete", MOUSE_KEY, "/v", "DoubleClickSpeed", "/f")


def param_load(run, start_request):
    meter = run.meters["meter"]
    run.start_program()
    connected(run)
    mark = meter.mark()
    run.click_load()
    choose(run, "params.par")
    load_finished(run, meter, mark, PARAM_IMAGE)
    heard = meter.received(mark)
    expect(heard.startswith(start_request),
           f"the load did not start with {start_request.hex(' ')}: {heard.hex(' ')}")


def network_param_load(run):
    """A parameter load over the network protocol, to a meter on COM5."""
    param_load(run, NETWORK_PARAM_START)


def point_to_point_param_load(run):
    """A parameter load over the point-to-point protocol, on COM9."""
    param_load(run, POINT_TO_POINT_PARAM_START)


def broken_table(run):
    """A table file with a wrong check code is refused in red before
    anything is sent; the port is closed."""
    meter = run.meters["meter"]
    run.start_program()
    connected(run)
    mark = meter.mark()
    run.click_load()
    choose(run, "table-broken.tbl")
    v = run.wait_status(TABLE_FILE_CORRUPT)
    expect(v.get("load-enabled") == "1", "the load button is disabled after a refused file")
    run.expect_status_colour(run.shot("refused"), RED, "refused")
    port_closed(meter, mark)
    expect(not meter.received(mark) and not images_since(meter, mark),
           f"the refused file reached the meter: {meter.received(mark).hex(' ')}")


def missing_file(run):
    """A typed name of no file: the error box titled with the program's name,
    error icon, "File not found." and OK; Enter closes it; the link stays up,
    so the next click opens the file dialog at once and a load goes through.
    Closing the window while the port is open releases the port."""
    meter = run.meters["meter"]
    run.start_program()
    connected(run)
    mark = meter.mark()
    run.click_load()
    choose(run, "no-such-file.tbl")
    box = run.driver("dialog", FILE_ERROR_TITLE, "20000")
    expect(box.all("text") == ["File not found."], f"the error box says {box.all('text')}")
    expect(list(box.buttons()) == ["OK"], f"the error box has the buttons {list(box.buttons())}")
    expect(box.get("icon") == "1", "the error box has no icon")
    run.shot("file-error")
    run.key(FILE_ERROR_TITLE, "Return")
    run.driver("wait-gone", FILE_ERROR_TITLE, "10000")
    v = run.status()
    expect(v.get("status") == CONNECTED and v.get("load-enabled") == "1",
           f"after the error box: {v}")
    run.expect_status_colour(run.shot("after-file-error"), NAVY, "after-file-error")
    expect(not meter.closed_since(mark), "the file error closed the meter's port")

    run.click_load()
    run.driver("file-dialog", "20000")
    expect(not meter.received(mark), "the click after a file error searched the ports again")
    run.driver("choose-file", sample(run, "table.tbl"))
    load_finished(run, meter, mark, TABLE_IMAGE)

    # Another file error leaves the port open; closing the window releases it.
    mark = meter.mark()
    run.click_load()
    choose(run, "no-such-file.tbl")
    run.driver("dialog", FILE_ERROR_TITLE, "20000")
    run.driver("press", FILE_ERROR_TITLE, "OK")
    run.driver("wait-gone", FILE_ERROR_TITLE, "10000")
    expect(not meter.closed_since(mark) and meter.received(mark),
           "after a new scan and a file error the meter's port should be open")
    status = run.close_program()
    expect(status == 0, f"the program ended with status {status}")
    port_closed(meter, mark)


def ask(run):
    """Starts a table load that runs into the rescaling question; returns
    what win-driver read of the question."""
    run.click_load()
    choose(run, "table.tbl")
    box = run.driver("dialog", "Confirm", "20000")
    expect(box.all("text") == [SHRINK_BY_10], f"the question says {box.all('text')}")
    return box


def scale_question(run):
    """The file's scale byte is smaller than the meter's: the question
    "Confirm" with "&Yes" (default) and "&No", centred on the screen. No by a
    mouse click, Escape and Alt+N stop the load after the state request; closing
    the box by its close button or by the Close command gives neither answer,
    and the load goes on, as it does after Enter (Yes)."""
    meter = run.meters["meter"]
    run.start_program()
    connected(run)
    stopping = [
        ("no-clicked", lambda box: run.click_at_centre(box.buttons()["&No"][1:])),
        ("escape", lambda box: run.key("Confirm", "Escape")),
        ("alt-n", lambda box: run.key("Confirm", "alt+n")),
    ]
    for number, (name, answer) in enumerate(stopping, start=1):
        mark = meter.mark()
        box = ask(run)
        if number == 1:
            buttons = box.buttons()
            expect(sorted(buttons) == ["&No", "&Yes"], f"the question's buttons: {box}")
            expect(buttons["&Yes"][0] == 6 and buttons["&No"][0] == 7,
                   f"the buttons' identifiers: {buttons}")
            expect(box.get("default-id") == "6", "Yes is not the default button")
            expect(box.get("system-menu") == "1", "the question has no window menu")
            centred(box.rect("frame"), box.rect("work-area"), "the question")
            run.shot("question")
        answer(box)
        v = run.wait_status(TABLE_NOT_LOADED)
        expect(v.get("load-enabled") == "1", "the load button is disabled after the answer No")
        run.expect_status_colour(run.shot(f"answered-{name}"), RED, f"answered-{name}")
        heard = meter.received(mark)
        expect(TABLE_STATE_REQUEST in heard and TABLE_START_REQUEST not in heard,
               f"after No ({name}) the meter got {heard.hex(' ')}")
        port_closed(meter, mark)

    going_on = [
        ("close-button", lambda: run.click_close_button("Confirm")),
        ("close-command", lambda: run.driver("close", "Confirm")),
        ("enter", lambda: run.key("Confirm", "Return")),
    ]
    for name, answer in going_on:
        mark = meter.mark()
        ask(run)
        answer()
        run.driver("wait-gone", "Confirm", "10000")
        note(f"question answered by {name}")
        load_finished(run, meter, mark, TABLE_IMAGE)


SCENARIOS = {
    "silent_ports": Scenario(silent_ports, {f"silent{n}": (n, ["--silent"]) for n in (1, 2, 3)}),
    "table_load": Scenario(table_load, {"meter": (2, TABLE_METER + SLOW_LINE)}, TABLE_METER),
    "quick_second_click": Scenario(quick_second_click, {"meter": (2, TABLE_METER + SLOW_LINE)},
                                   TABLE_METER),
    "network_param_load": Scenario(network_param_load, {"meter": (5, NETWORK_PARAM_METER)},
                                   NETWORK_PARAM_METER),
    "point_to_point_param_load": Scenario(point_to_point_param_load,
                                          {"meter": (9, POINT_TO_POINT_PARAM_METER)},
                                          POINT_TO_POINT_PARAM_METER),
    "broken_table": Scenario(broken_table, {"meter": (2, TABLE_METER + SLOW_LINE)}, TABLE_METER),
    "missing_file": Scenario(missing_file, {"meter": (2, TABLE_METER + SLOW_LINE)}, TABLE_METER),
    "scale_question": Scenario(scale_question, {"meter": (1, SCALE_METER)}, SCALE_FILES,
                               limit=200),
}


def no_meter(run):
    """No COM port at all: the scan finds nothing at once, the status line
    says so in red, the button stays disabled, and a click does nothing."""
    run.start_program()
    v = run.wait_status(NOT_CONNECTED)
    expect(v.get("load-enabled") == "0", "the load button is enabled although nothing was found")
    run.expect_status_colour(run.shot("not-connected"), RED, "not-connected")
    run.click_load()
    unchanged_for(run, lambda v: v.get("status") == NOT_CONNECTED and v.get("load-enabled") == "0",
                  "a click on the disabled button changed the window")
    expect(run.driver("file-dialog", "0", check=False).status != 0,
           "a click on the disabled button opened the file dialog")


SCENARIOS["no_meter"] = Scenario(no_meter, {})

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def high_dpi(run):
    """At 150 % (144 DPI) the window is half as large again in every pixel
    size and font, still centred, and every status text still fits on one
    line; a load goes through as at 100 %."""
    run.wine_step("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144",
                  "/f")
    try:
        meter = run.meters["meter"]
        run.start_program()
        connected(run)
        expect_main_window_look(run, dpi=144)
        mark = meter.mark()
        run.click_load()
        choose(run, "table.tbl")
        load_finished(run, meter, mark, TABLE_IMAGE)
    finally:
        run.stop()
        run.wine_step("reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f")


# A session of its own (the meter behind COM3 sets it apart): wine takes the
# DPI setting in when the session's first program starts.
SCENARIOS["high_dpi"] = Scenario(high_dpi, {"meter": (3, TABLE_METER)}, TABLE_METER)
