"""What a service engineer does with VarnokLoader, and what must follow.

Each scenario gets a fresh desktop and fresh simulated meters (ProgramRun)
and checks the program the way its user sees it: the status line's text and
colour, the load button, the dialogs, and on the meter's side what reached
the instrument.
"""
import os
import signal
import termios
import time

from cursor_checks import describe, expect_busy_while, expect_idle_after
from meter import (NETWORK_PARAM_START, NETWORK_PROBE, POINT_TO_POINT_PROBE,
                   TABLE_START_REQUEST, TABLE_STATE_REQUEST)
from processes import SkipTest, TestFailure, note, wait_until
from program_run import MAIN_WINDOW
from program_texts import (CONNECTED, DONE, NOT_CONNECTED, SHRINK_BY_10, TABLE_FILE_CORRUPT,
                           TABLE_NOT_LOADED, WAIT)
from screen import NAVY, RED

TABLE_METER = ["--type", "7", "--version", "41", "--serial", "39303132"]
# On a real 9600-baud line the meter has the last of 276 bytes about 0.3 s
# after the program wrote it; the program waits that long for its answer.
SLOW_LINE = ["--final-delay-ms", "300"]
NETWORK_PARAM_METER = ["--type", "5", "--version", "35", "--serial", "36323137",
                       "--protocol", "net"]


def expect(condition, message):
    if not condition:
        raise TestFailure(message)


def connected(run, scan_shot=None):
    """Waits for a successful discovery; checks its look."""
    v = run.wait_status(CONNECTED)
    expect(v.load_enabled, "the load button is disabled although an instrument was found")
    shot = run.shot("connected")
    run.expect_status_colour(shot, NAVY, "connected")
    run.expect_centred(v.main_extents, shot, "the main window")
    run.expect_main_window_centred(shot)
    if scan_shot is not None:
        run.expect_text_length(scan_shot, WAIT, shot, CONNECTED)
    return shot


def port_closed(meter, mark):
    """Waits for the program to end the link: it closes the meter's port."""
    wait_until(lambda: meter.closed_since(mark), 10, "the program to close the meter's port")


def load_finished(run, meter, mark, image):
    v = run.wait_status(DONE)
    expect(v.load_enabled, "the load button is disabled after a load")
    run.expect_status_colour(run.shot("loaded"), NAVY, "loaded")
    images = wait_until(meter.images, 10, "the meter to log the image it took")
    expect(images == [image], f"the meter took {images}, expected [{image!r}]")
    port_closed(meter, mark)


def no_meter(run):
    """No instrument answers: the scan runs both probes over the port that
    exists, with the hourglass on the screen all the while, and gives up in
    red with the arrow back; the button stays disabled, also for clicks."""
    silent = run.meter("silent", "--silent")
    # The pointer rests where the window opens, in the middle of the screen.
    run.x.move(512, 384)
    cursor = run.follow_cursor()
    run.start_program({"ttyUSB0": silent}, cwd=run.workdir)
    scan = run.watch_scan("scanning")
    v = run.wait_status(NOT_CONNECTED)
    expect(v.load_enabled is False, "the load button is enabled although nothing was found")
    idle = run.cursor_at_rest()
    probes = [at for at, kind, _ in silent.timeline() if kind == "in"]
    # The scan waits a second for an answer after the last probe.
    expect_busy_while(cursor.snapshot(), idle, probes[0], probes[-1] + 0.5,
                      "the scan of a silent port")
    expect_idle_after(cursor.snapshot(), idle, probes[-1], "the scan of a silent port")
    shot = run.shot("not-connected")
    run.expect_status_colour(shot, RED, "not-connected")
    run.expect_main_window_centred(shot)
    run.expect_text_length(scan, WAIT, shot, NOT_CONNECTED)
    heard = silent.received()
    expect(POINT_TO_POINT_PROBE in heard and NETWORK_PROBE in heard,
           f"the scan did not try both probes on ttyUSB0; the port got {heard.hex(' ')}")

    run.click_load()
    run.expect_unchanged(still_not_connected, "a click on the disabled button")
    expect(silent.received() == heard, "a click on the disabled button scanned the ports again")


def still_not_connected(v):
    """The window as a failed scan left it."""
    return v.status == NOT_CONNECTED and not v.boxes and v.load_enabled is False


def table_load(run):
    """A whole table load: a silent port first makes the scan visible, the
    instrument on the next port is found, table.tbl is typed into the file
    dialog and the meter takes the image."""
    silent = run.meter("silent", "--silent")
    meter = run.meter("meter", *TABLE_METER, *SLOW_LINE)
    files = run.sample_files(*TABLE_METER)
    run.start_program({"ttyUSB0": silent, "ttyUSB1": meter}, cwd=files)
    scan = run.watch_scan("scanning")
    connected(run, scan)

    cursor = run.follow_cursor()
    run.x.move(*run.load_button_centre())
    idle = run.cursor_at_rest()
    mark = meter.mark()
    run.click_load()
    run.wait_box("Open")
    run.shot("file-dialog")
    run.choose_file("table.tbl")
    load_finished(run, meter, mark, "table-276 check-codes ok")
    heard = meter.received(mark)
    state, start = heard.find(TABLE_STATE_REQUEST), heard.find(TABLE_START_REQUEST)
    expect(0 <= state < start, f"expected the state request before the start request; "
                               f"the meter got {heard.hex(' ')}")
    hourglass_during_transfer(run, cursor, idle, meter, mark)


def hourglass_during_transfer(run, cursor, idle, meter, mark):
    """From the first table byte until the meter's final answer (held back
    as on a slow line) the screen shows the hourglass; then the arrow."""
    line = meter.timeline(mark)
    ready = next(i for i, (_, kind, value) in enumerate(line)
                 if kind == "out" and value == 0x55)
    first_byte = next(at for at, kind, _ in line[ready:] if kind == "in")
    answered = next(at for at, kind, _ in line if kind == "final")
    wait_until(lambda: cursor.snapshot()[-1][1] == idle, 10, "the arrow after the load")
    expect_busy_while(cursor.snapshot(), idle, first_byte, answered, "the table transfer")
    expect_idle_after(cursor.snapshot(), idle, answered, "the table transfer")
    offsets = sorted(cursor.clock_offsets)
    note(f"cursor changes from the first table byte on: "
         f"{describe(cursor.snapshot(), idle, first_byte)}; final answer at "
         f"{answered - first_byte:+.3f} s; server clock minus receipt: "
         f"{offsets[len(offsets) // 2]:+.3f} s (median)")


def start_with_meter(run, meter_options, port_name="ttyUSB0", scan_shows=False):
    """Starts the program with the instrument the options describe behind
    the scanned name, in a folder of files made for it, and waits until it
    is connected. Returns the meter."""
    meter = run.meter("meter", *meter_options)
    files = run.sample_files(*meter_options)
    run.start_program({port_name: meter}, cwd=files)
    connected(run, run.watch_scan("scanning") if scan_shows else None)
    return meter


def param_load(run, meter_options, port_name, start_request, scan_shows):
    """Loads params.par into the instrument the options describe, behind the
    given scanned name, and checks that its start request reached it."""
    meter = start_with_meter(run, meter_options, port_name, scan_shows)

    mark = meter.mark()
    run.click_load()
    run.choose_file("params.par")
    load_finished(run, meter, mark, "param-50 check-codes ok")
    heard = meter.received(mark)
    expect(heard.startswith(start_request),
           f"the load did not start with {start_request.hex(' ')}: {heard.hex(' ')}")


def network_param_load(run):
    """A parameter load to an instrument that answers only the network probe.
    The point-to-point probe goes unanswered first, so the scan shows."""
    param_load(run, NETWORK_PARAM_METER, "ttyUSB0", NETWORK_PARAM_START, scan_shows=True)


POINT_TO_POINT_PARAM_METER = ["--type", "16", "--version", "102", "--serial", "31323334"]
POINT_TO_POINT_PARAM_START = bytes([0xAA, 0x09])


def point_to_point_param_load(run):
    """A parameter load to an instrument found by the point-to-point probe,
    on a USB modem-class port (port number 9)."""
    param_load(run, POINT_TO_POINT_PARAM_METER, "ttyACM0", POINT_TO_POINT_PARAM_START, scan_shows=False)


def broken_table(run):
    """A table file with a wrong check code is refused before anything is sent."""
    meter = start_with_meter(run, TABLE_METER)
    mark = meter.mark()

    run.click_load()
    run.choose_file("table-broken.tbl")
    v = run.wait_status(TABLE_FILE_CORRUPT)
    expect(v.load_enabled, "the load button is disabled after a refused file")
    run.expect_status_colour(run.shot("refused"), RED, "refused")
    port_closed(meter, mark)
    expect(not meter.received(mark) and not meter.images(),
           f"the refused file reached the meter: {meter.received(mark).hex(' ')}")


def cancelled_dialog(run):
    """Escape in the file dialog empties the status line and ends the link;
    the next click searches the ports again before the dialog reopens."""
    silent = run.meter("silent", "--silent")
    meter = run.meter("meter", *TABLE_METER)
    run.start_program({"ttyUSB0": silent, "ttyUSB1": meter}, cwd=run.workdir)
    first_scan = run.watch_scan("scanning")
    connected_shot = connected(run, first_scan)

    mark = meter.mark()
    run.click_load()
    run.wait_box("Open")
    run.shot("file-dialog")
    run.key_to("Open", "Escape")
    v = run.wait_view(lambda v: not v.boxes and v.status == "", 10,
                      "the dialog to close and the status line to empty")
    expect(v.load_enabled, "the load button is disabled after a cancelled dialog")
    run.expect_blank_status(run.shot("cancelled"), "cancelled")
    port_closed(meter, mark)

    mark = meter.mark()
    run.click_load()
    rescan = run.watch_scan("rescanning")
    run.expect_text_length(rescan, WAIT, connected_shot, CONNECTED)
    v = run.wait_view(lambda v: v.box("Open") is not None, 20, "the file dialog after the new scan")
    expect(v.status == CONNECTED, f"after the new scan the status line reads {v.status!r}")
    expect(POINT_TO_POINT_PROBE in meter.received(mark),
           "the meter was not identified again after the click")
    run.shot("file-dialog-again")
    run.key_to("Open", "Escape")
    run.wait_view(lambda v: not v.boxes and v.status == "", 10, "the dialog to close again")


def missing_file(run):
    """A typed name of a file that does not exist: the error box titled with
    the program's name; after OK the link is still up, so the next click
    opens the dialog at once and a load goes through on it."""
    meter = start_with_meter(run, TABLE_METER)

    mark = meter.mark()
    run.click_load()
    run.choose_file("no-such-file.tbl")
    box = run.wait_box("Varnokloader")
    expect(box.texts == ["File not found."], f"the error box says {box.texts}")
    expect(list(box.buttons) == ["OK"], f"the error box has the buttons {list(box.buttons)}")
    run.shot("file-error")
    run.click_box_button(box, "OK")
    v = run.wait_view(lambda v: not v.boxes, 10, "the error box to close")
    expect(v.status == CONNECTED and v.load_enabled,
           f"after the error box: status {v.status!r}, button enabled {v.load_enabled}")
    run.expect_status_colour(run.shot("after-file-error"), NAVY, "after-file-error")
    expect(not meter.closed_since(mark), "the file error closed the meter's port")

    run.click_load()
    run.wait_box("Open")
    expect(not meter.received(mark), "the click after a file error searched the ports again")
    run.choose_file("table.tbl", clear=True)
    load_finished(run, meter, mark, "table-276 check-codes ok")


def read_error(run):
    """The table file cannot be read (EIO, as from a stick pulled out; the
    read-error library makes every read of it fail): the error box says
    "I/O error 5.", the system's own number, and the link stays up."""
    shim = run.tools.get("read_error_shim")
    if not shim:
        raise SkipTest("no read-error library given (--read-error-shim)")
    meter = run.meter("meter", *TABLE_METER)
    files = run.sample_files(*TABLE_METER)
    run.start_program({"ttyUSB0": meter}, cwd=files,
                      more_env={"LD_PRELOAD": shim,
                                "VARNOK_TEST_EIO_FILE": os.path.join(files, "table.tbl")})
    connected(run, None)

    mark = meter.mark()
    run.click_load()
    run.choose_file("table.tbl")
    box = run.wait_box("Varnokloader")
    expect(box.texts == ["I/O error 5."], f"the error box says {box.texts}")
    run.shot("read-error")
    run.click_box_button(box, "OK")
    v = run.wait_view(lambda v: not v.boxes, 10, "the error box to close")
    expect(v.status == CONNECTED and v.load_enabled,
           f"after the error box: status {v.status!r}, button enabled {v.load_enabled}")
    expect(not meter.closed_since(mark), "the file error closed the meter's port")
    expect(meter.images() == [], f"the meter took {meter.images()}")


def scale_question(run):
    """The file's scale byte is smaller than the meter's: the program asks
    before archived volumes shrink tenfold. No by a click on the button, by
    Alt+N and by Escape each stop the load after the state request; Return
    (Yes) lets it go through."""
    meter = run.meter("meter", "--type", "7", "--version", "40", "--serial", "39303132",
                      "--scale", "3")
    files = run.sample_files("--type", "7", "--version", "40", "--serial", "39303132",
                             "--scale", "2")
    run.start_program({"ttyUSB0": meter}, cwd=files)
    connected(run)

    answers = [
        ("no-clicked", lambda box: run.click_box_button(box, "No")),
        ("alt-n", lambda box: run.key_to("Confirm", "alt+n")),
        ("escape", lambda box: run.key_to("Confirm", "Escape")),
    ]
    for number, (name, answer) in enumerate(answers, start=1):
        mark = meter.mark()
        box = ask(run, clear=number > 1)
        if number == 1:
            expect(sorted(box.buttons) == ["No", "Yes"], f"the question's buttons: {box}")
            run.expect_box_centred("Confirm", run.shot("question"))
        answer(box)
        v = run.wait_status(TABLE_NOT_LOADED)
        expect(v.load_enabled, "the load button is disabled after the answer No")
        run.expect_status_colour(run.shot(f"answered-{name}"), RED, f"answered-{name}")
        heard = meter.received(mark)
        expect(TABLE_STATE_REQUEST in heard and TABLE_START_REQUEST not in heard,
               f"after No ({name}) the meter got {heard.hex(' ')}")
        port_closed(meter, mark)

    mark = meter.mark()
    ask(run, clear=True)
    run.key_to("Confirm", "Return")
    load_finished(run, meter, mark, "table-276 check-codes ok")


def ask(run, clear):
    """Starts a table load that runs into the rescaling question."""
    run.click_load()
    run.choose_file("table.tbl", clear=clear)
    box = run.wait_box("Confirm")
    expect(box.texts == [SHRINK_BY_10], f"the question says {box.texts}")
    return box


def typed_names(run):
    """File names typed into the file dialog letter by letter, as a user
    types them, so that the dialog's name completion offers the matching
    files while typing. After Enter no list or popup of the program stays on
    the screen; the next dialog opens with the last name selected, so that
    the next name typed replaces it, and the load goes through."""
    meter = start_with_meter(run, TABLE_METER)

    mark = meter.mark()
    run.click_load()
    run.wait_box("Open")
    run.choose_file("table-broken.tbl")
    run.wait_status(TABLE_FILE_CORRUPT)
    no_stray_windows(run, "after a typed name and Enter")
    run.expect_status_colour(run.shot("refused"), RED, "refused")
    port_closed(meter, mark)

    mark = meter.mark()
    run.click_load()
    run.wait_box("Open")
    run.shot("file-dialog-again")
    v = run.wait_view(lambda v: (b := v.box("Open")) is not None and b.focused_value is not None,
                      20, "the file dialog's name field")
    field = v.box("Open")
    expect(field.focused_value == "table-broken.tbl" and
           field.focused_selection == "table-broken.tbl",
           f"the dialog opened with {field.focused_value!r} in its name field, "
           f"{field.focused_selection!r} of it selected; expected the last name, all selected")
    run.choose_file("table.tbl")
    load_finished(run, meter, mark, "table-276 check-codes ok")
    no_stray_windows(run, "after the second typed name")


def no_stray_windows(run, after):
    """Only the main window of the program is on the screen."""
    stray = run.stray_windows()
    if stray:
        run.shot("stray-windows")
    expect(not stray, f"{after}, windows of the program besides its main window stay on "
                      f"the screen: {[hex(w) for w in stray]}")


# The scanned names of ports 1 to 16, in the order the scan takes them.
SCANNED_NAMES = ([f"ttyUSB{n}" for n in range(8)] + [f"ttyACM{n}" for n in range(4)]
                 + [f"ttyS{n}" for n in range(4)])
# A silent port costs one read time-out of 1 s per probe, so a scan of all
# sixteen takes about 32 s (the time-outs alone cannot take less). The upper
# bound leaves a busy machine twice that, yet fails a scan that waits the 3 s
# of a freshly opened port on each probe (96 s).
SILENT_SCAN_AT_LEAST_S = 30
SILENT_SCAN_AT_MOST_S = 64
CLOSE_AT_MOST_S = 20
RESIZED = (700, 160)


def all_ports_silent(run):
    """Every scanned name leads to an instrument that never answers: the
    scan waits out both probes on all sixteen ports, closing each port
    again, and gives up in red. The window then still works: it answers,
    draws itself again after being minimized and restored and after a
    resize, ignores clicks on its disabled button, and closes at once."""
    meters = {name: run.meter(f"silent-{name}", "--silent") for name in SCANNED_NAMES}
    started = time.monotonic()
    # Where the kernel lists ttyS0 as the system console, the sandbox's
    # ttyS0 is still a meter's terminal, not the console, and is probed.
    run.start_program(meters, cwd=run.workdir)
    scan = run.watch_scan("scanning")
    v = run.wait_status(NOT_CONNECTED, timeout=SILENT_SCAN_AT_MOST_S)
    took = time.monotonic() - started
    note(f"the scan of {len(meters)} silent ports gave up after about {took:.1f} s")
    expect(took >= SILENT_SCAN_AT_LEAST_S,
           f"the scan gave up after {took:.1f} s, too soon to have waited for an answer "
           f"to each probe on each port")
    expect(took < SILENT_SCAN_AT_MOST_S,
           f"the scan gave up after {took:.1f} s, longer than 32 waits of 1 s can take")
    expect(v.load_enabled is False, "the load button is enabled although nothing was found")
    shot = run.shot("not-connected")
    run.expect_status_colour(shot, RED, "not-connected")
    run.expect_text_length(scan, WAIT, shot, NOT_CONNECTED)
    every_port_probed_and_closed(meters)
    heard = {name: len(m.entries()) for name, m in meters.items()}

    redrawn_after_minimize(run)
    redrawn_after_resize(run)
    run.click_load()
    run.expect_unchanged(still_not_connected, "a click on the disabled button")

    run.close_window()
    closing = time.monotonic()
    status = run.wait_exit(CLOSE_AT_MOST_S)
    note(f"the program ended {time.monotonic() - closing:.1f} s after its window went, "
         f"status {status}")
    expect(status == 0, f"the program ended with status {status} when its window was closed")
    run.shot("closed")
    spoken_to = [name for name, m in meters.items() if len(m.entries()) != heard[name]]
    expect(not spoken_to, f"after the scan, restoring, resizing, a click on the disabled "
                          f"button or closing the window reached the ports {spoken_to}")


def every_port_probed_and_closed(meters):
    """Each meter saw the port opened twice, once for each probe and in the
    scan's order, and closed after each."""
    wait_until(lambda: not any(m.openings()[1] for m in meters.values()), 10,
               "the program to close every port")
    expected = [POINT_TO_POINT_PROBE, NETWORK_PROBE]
    wrong = {name: [b.hex(" ") for b in m.openings()[0]]
             for name, m in meters.items() if m.openings()[0] != expected}
    expect(not wrong, f"each port should have been opened for {[b.hex(' ') for b in expected]} "
                      f"and closed after each; what the program sent per opening: {wrong}")


def redrawn_after_minimize(run):
    """Minimized, the window leaves the screen; restored, it shows its
    status again and answers as before."""
    window = run.main_window
    run.x.minimize(window)
    wait_until(lambda: window not in run.x.visible_windows(MAIN_WINDOW), 10,
               "the window to be minimized")
    # The window manager may still be drawing the window shrinking away.
    run.watch_status_blank("minimized")
    run.x.activate(window)
    shot = run.watch_status_drawn(RED, "restored")
    run.expect_status_colour(shot, RED, "restored")
    run.expect_unchanged(still_not_connected, "minimizing and restoring")


def redrawn_after_resize(run):
    """A larger window lays its status line out anew: the text is drawn in
    the middle of the new width."""
    run.x.resize(run.main_window, *RESIZED)
    wait_until(lambda: run.x.geometry(run.main_window)[2:] == RESIZED, 10,
               "the window to take the size {}x{}".format(*RESIZED))
    shot = run.watch_status_drawn(RED, "resized", centred=True)
    run.expect_status_colour(shot, RED, "resized")


def terminal_settings(meter):
    """The meter's terminal settings as another program sees them."""
    fd = os.open(meter.link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def lock_files(folder):
    """The lock folder's names and contents."""
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name)) as f:
            found[name] = f.read()
    return found


def lock_file_neighbour(run):
    """A terminal program holds ttyUSB0 by a UUCP lock file only (as minicom
    and cu do): the scan passes it by without a byte or a setting change and
    connects to the instrument on ttyUSB1, whose lock file the program then
    owns, alone; the lock goes after the load, when the program is stopped
    by SIGTERM, SIGINT or SIGHUP (the port's settings back as they were),
    and when the window is closed."""
    held = run.meter("held", *TABLE_METER)
    meter = run.meter("meter", *TABLE_METER, *SLOW_LINE)
    files = run.sample_files(*TABLE_METER)
    locks = os.path.join(run.workdir, "locks")
    os.makedirs(locks)
    os.chmod(locks, 0o1777)
    terminal_program = run.processes.start("terminal-program", ["sleep", "600"], None)
    other_lock = "%10d\n" % terminal_program.pid
    with open(os.path.join(locks, "LCK..ttyUSB0"), "w") as f:
        f.write(other_lock)
    ports = {"ttyUSB0": held, "ttyUSB1": meter}
    held_settings = terminal_settings(held)
    meter_settings = terminal_settings(meter)

    def expect_own_lock_only():
        pid = run.processes.children["program"].pid
        found = lock_files(locks)
        expect(found == {"LCK..ttyUSB0": other_lock, "LCK..ttyUSB1": "%10d\n" % pid},
               f"while connected the lock folder holds {found}")

    def expect_left_as_found(after):
        found = lock_files(locks)
        expect(found == {"LCK..ttyUSB0": other_lock},
               f"after {after} the lock folder holds {found}")
        expect(terminal_settings(meter) == meter_settings,
               f"after {after} the instrument's port keeps the program's settings")
        expect(terminal_settings(held) == held_settings,
               f"after {after} the held port's settings changed")
        expect(held.received() == b"", f"after {after} the held port got "
                                       f"{held.received().hex(' ')}")

    # Connected, then a load: the port is closed and its lock goes.
    run.start_program(ports, cwd=files, lock_folder=locks)
    connected(run)
    expect_own_lock_only()
    mark = meter.mark()
    run.click_load()
    run.wait_box("Open")
    run.choose_file("table.tbl")
    load_finished(run, meter, mark, "table-276 check-codes ok")
    wait_until(lambda: len(lock_files(locks)) == 1, 10, "the lock file to go after the load")
    expect_left_as_found("the load")

    # Stopped by a signal while connected (the file dialog open, the second
    # time): the lock goes and the port gets its settings back.
    run.click_load()
    run.wait_box("Open")
    expect_own_lock_only()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        if sig != signal.SIGTERM:
            run.start_program(ports, cwd=files, lock_folder=locks)
            connected(run)
            expect_own_lock_only()
        run.processes.children["program"].send_signal(sig)
        status = run.wait_exit(10)
        expect(status == -sig, f"the program ended with status {status} on {sig.name}")
        expect_left_as_found(sig.name)

    # Closed by its user while connected.
    run.start_program(ports, cwd=files, lock_folder=locks)
    connected(run)
    expect_own_lock_only()
    run.close_window()
    status = run.wait_exit(CLOSE_AT_MOST_S)
    expect(status == 0, f"the program ended with status {status} when its window was closed")
    expect_left_as_found("closing the window")


SCENARIOS = {
    "no_meter": no_meter,
    "table_load": table_load,
    "network_param_load": network_param_load,
    "point_to_point_param_load": point_to_point_param_load,
    "broken_table": broken_table,
    "cancelled_dialog": cancelled_dialog,
    "missing_file": missing_file,
    "read_error": read_error,
    "scale_question": scale_question,
    "typed_names": typed_names,
    "all_ports_silent": all_ports_silent,
    "lock_file_neighbour": lock_file_neighbour,
}
