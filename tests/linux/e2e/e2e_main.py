"""Runs one end-to-end scenario of the real VarnokLoader.

    e2e_main.py SCENARIO --program P --sim S --samples M --sandbox SB --out DIR
                [--time-limit SECONDS]

Screenshots (NN-step.png) and the logs of every process go to DIR/SCENARIO.
Exit status: 0 passed, 1 failed, 77 skipped (no X tools, no accessibility
bus, no mount namespace for the serial sandbox).
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

sys.dont_write_bytecode = True  # no caches in the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from processes import ProcessGroup, SkipTest, TestFailure, become_subreaper  # noqa: E402
from scenarios import SCENARIOS  # noqa: E402

# The whole run, however it goes, ends well before ctest's own time limit
# (--time-limit is set that much below it), so the processes are always
# cleaned up here.
DEFAULT_RUN_LIMIT_S = 100


class Interrupted(Exception):
    pass


def on_signal(signum, _frame):
    raise Interrupted(f"stopped by signal {signal.Signals(signum).name}")


def check_namespace():
    if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
        raise SkipTest("no private mount namespace can be had here (needs root): the program "
                       "must not see this machine's serial devices")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    for option in ("program", "sim", "samples", "sandbox", "out"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--read-error-shim",
                        help="a library for LD_PRELOAD: reads of the file named in "
                             "VARNOK_TEST_EIO_FILE fail with EIO")
    parser.add_argument("--time-limit", type=int, default=DEFAULT_RUN_LIMIT_S,
                        help="seconds after which the run is stopped and cleaned up")
    args = parser.parse_args()

    shots_dir = os.path.join(args.out, args.scenario)
    shutil.rmtree(shots_dir, ignore_errors=True)
    os.makedirs(shots_dir)
    become_subreaper()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGALRM):
        signal.signal(sig, on_signal)
    signal.alarm(args.time_limit)

    workdir = tempfile.mkdtemp(prefix=f"varnok-e2e-{args.scenario}-")
    processes = ProcessGroup(shots_dir)
    tools = {"program": args.program, "sim": args.sim, "samples": args.samples,
             "sandbox": args.sandbox, "read_error_shim": args.read_error_shim}
    run = None
    status = 1
    try:
        check_namespace()
        from program_run import ProgramRun
        run = ProgramRun(tools, workdir, shots_dir, processes)
        run.start_desktop()
        SCENARIOS[args.scenario](run)
        print(f"{args.scenario}: passed; screenshots in {shots_dir}")
        status = 0
    except SkipTest as e:
        print(f"{args.scenario}: skipped: {e}")
        status = 77
    except (TestFailure, Interrupted) as e:
        print(f"{args.scenario}: FAILED: {e}")
        failure_shot(run)
    except Exception:
        traceback.print_exc()
        print(f"{args.scenario}: FAILED with an error in the test driver")
        failure_shot(run)
    finally:
        signal.alarm(0)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, signal.SIG_IGN)
        if run is not None:
            run.close()
        processes.stop_all()
        shutil.rmtree(workdir, ignore_errors=True)
    if status == 1:
        print(f"screenshots and logs: {shots_dir}")
    return status


def failure_shot(run):
    if run is None or run.env is None:
        return
    try:
        run.shot("at-failure")
    except Exception as e:  # the X server may be the thing that failed
        print(f"(no screenshot at failure: {e})")


if __name__ == "__main__":
    sys.exit(main())
