"""Inside a guest of vm_run.py with the FTDI adapter: the real VarnokLoader
window on Xvfb with openbox, driven and read as the end-to-end tests do
(tests/linux/e2e), against flowmeter-sim on the host behind the adapter:
discovery, then a table load through the file dialog.

    window_in_guest.py --program P --samples M --out DIR

No serial sandbox here: the guest's /dev is the guest's own, and the program
scans its real device names. Exit status 0 passed, 1 failed, 77 skipped
(the desktop's tools are missing).
"""
import argparse
import os
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "linux", "e2e"))
sys.path.insert(0, HERE)

import guest_requests  # noqa: E402
from meter import Meter, make_sample_files  # noqa: E402
from processes import (ProcessGroup, SkipTest, TestFailure, become_subreaper, note,  # noqa: E402
                       wait_until)
from program_run import MAIN_WINDOW, ProgramRun  # noqa: E402
from scenarios import CONNECTED, DONE, TABLE_METER, expect  # noqa: E402
from screen import NAVY  # noqa: E402

# Under software emulation everything takes several times longer, and on a
# busy machine several times that again: each step waits for its state until
# the run's own deadline (VM_DEADLINE, set by vm_run.py), not for a budget
# of its own. Where the guest's clock cannot tell, a loose one.
FALLBACK_WAIT_S = 240


def time_left():
    """Seconds until the run's deadline."""
    try:
        left = float(os.environ["VM_DEADLINE"]) - time.time()
    except (KeyError, ValueError):
        return FALLBACK_WAIT_S
    return left if 1 <= left <= 3600 else FALLBACK_WAIT_S


def ask_far_end(request):
    try:
        guest_requests.ask_far_end(request)
    except RuntimeError as e:
        raise TestFailure(str(e)) from None


def far_meter():
    """The far end's simulator, read through its log like a local Meter."""
    meter = Meter.__new__(Meter)
    meter.name = "meter"
    meter.link = None
    meter.log = os.path.join(os.environ["VM_CTL"], "..", "meter.log")
    return meter


def main():
    p = argparse.ArgumentParser()
    for option in ("program", "samples", "out"):
        p.add_argument("--" + option, required=True)
    a = p.parse_args()
    become_subreaper()
    os.makedirs(a.out, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="varnok-vm-window-")
    processes = ProcessGroup(a.out)
    run = ProgramRun({"program": a.program, "samples": a.samples}, workdir, a.out, processes)
    try:
        ask_far_end("meter " + " ".join(TABLE_METER))
        meter = far_meter()
        files = make_sample_files(a.samples, os.path.join(workdir, "files"), TABLE_METER)
        run.start_desktop()
        note("desktop up")
        processes.start("program", [a.program], dict(run.env, QT_QPA_PLATFORM="xcb"), cwd=files)

        def window_shown():
            processes.check_alive("program")
            return run.x.visible_windows(MAIN_WINDOW)

        run.main_window = wait_until(window_shown, time_left(), "the program's window")[0]
        note("window shown")
        v = run.wait_status(CONNECTED, timeout=time_left())
        expect(v.load_enabled, "the load button is disabled although the meter was found")
        run.expect_status_colour(run.shot("connected"), NAVY, "connected")
        mark = meter.mark()
        run.click_load()
        run.wait_box("Open", timeout=time_left())
        run.choose_file("table.tbl")
        v = run.wait_status(DONE, timeout=time_left())
        expect(v.load_enabled, "the load button is disabled after a load")
        run.expect_status_colour(run.shot("loaded"), NAVY, "loaded")
        images = wait_until(meter.images, 10, "the meter to log the image it took")
        expect(images == ["table-276 check-codes ok"], f"the meter took {images}")
        expect(len(meter.received(mark)) > 276, "the table did not cross the adapter")
        print("window in the guest: passed")
        return 0
    except SkipTest as e:
        print(f"window in the guest: skipped: {e}")
        return 77
    except TestFailure as e:
        print(f"window in the guest: FAILED: {e}")
    except Exception:
        traceback.print_exc()
        print("window in the guest: FAILED with an error in the test driver")
    finally:
        try:
            if run.env is not None:
                run.shot("at-end")
        except Exception as e:
            print(f"(no screenshot at the end: {e})")
        processes.stop_all()
        time.sleep(0.1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
