"""End-to-end tests of VarnokLoader.exe under wine.

    win_e2e.py --program EXE --driver EXE --sim SIM --samples TOOL
               --sandbox WINE_SANDBOX --out DIR [SCENARIO]...

For each scenario (all when none is named): a private X display with
openbox, simulated meters (flowmeter-sim of the Linux build) on
pseudo-terminals, sample files made for them, and then, inside
scripts/wine-sandbox.sh with those terminals mapped to the scenario's COM
ports, the scenario itself (this file again with --inside). Screenshots and
logs go to DIR/SCENARIO/. Exit status: 0 all passed, 1 a scenario failed,
77 skipped (no wine, no X tools, no mount namespace).
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))  # processes, meter, screen, x_input

from processes import (ProcessGroup, SkipTest, TestFailure, become_subreaper,  # noqa: E402
                       note)
from win_scenarios import SCENARIOS  # noqa: E402

SKIPPED = 77


def run_outside(args, name):
    """Sets up one scenario's display, meters and files, and runs its inside
    part in the wine sandbox. Returns 0, 1 or 77."""
    scenario = SCENARIOS[name]
    out = os.path.join(args.out, name)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    workdir = tempfile.mkdtemp(prefix=f"varnok-win-e2e-{name}-")
    processes = ProcessGroup(out)
    try:
        from desktop import start_desktop
        env = start_desktop(processes)
        from meter import Meter, make_sample_files
        meters, coms = {}, []
        for meter_name, (com, options) in scenario.meters.items():
            m = Meter(processes, args.sim, workdir, meter_name, options)
            meters[meter_name] = {"log": m.log, "com": com}
            coms += ["--com", f"{com}={os.path.realpath(m.link)}"]
        samples = None
        if scenario.files is not None:
            samples = make_sample_files(args.samples, os.path.join(workdir, "files"),
                                        scenario.files)
        state = {"out": out, "program": args.program, "driver": args.driver,
                 "workdir": workdir, "samples": samples, "meters": meters}
        state_file = os.path.join(workdir, "state.json")
        with open(state_file, "w") as f:
            json.dump(state, f)
        argv = [args.sandbox, "--display", "--timeout", str(scenario.limit), *coms, "--",
                sys.executable, "-B", os.path.abspath(__file__), "--inside", name,
                "--state", state_file]
        note(f"{name}: running inside the wine sandbox")
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL,
                              timeout=scenario.limit + 120)
        return done.returncode if done.returncode in (0, 1, SKIPPED) else 1
    except SkipTest as e:
        print(f"{name}: skipped: {e}")
        return SKIPPED
    except Exception as e:  # noqa: a broken set-up fails the scenario
        traceback.print_exc()
        print(f"{name}: FAILED while setting up: {e}")
        return 1
    finally:
        processes.stop_all()
        shutil.rmtree(workdir, ignore_errors=True)


def run_inside(name, state_file):
    """The scenario itself, inside the sandbox with the wine server running."""
    from win_run import WinRun
    with open(state_file) as f:
        state = json.load(f)
    run = WinRun(state)
    try:
        SCENARIOS[name].run(run)
        print(f"{name}: passed; screenshots in {state['out']}")
        return 0
    except TestFailure as e:
        print(f"{name}: FAILED: {e}")
    except Exception:
        traceback.print_exc()
        print(f"{name}: FAILED with an error in the test driver")
    try:
        run.shot("at-failure")
    except Exception as e:  # noqa: the display may be what failed
        print(f"(no screenshot at failure: {e})")
    return 1
    # The sandbox stops the wine server, and with it the program, at the end.


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenarios", nargs="*")
    parser.add_argument("--inside")
    parser.add_argument("--state")
    for option in ("program", "driver", "sim", "samples", "sandbox", "out"):
        parser.add_argument("--" + option)
    args = parser.parse_args()
    if args.inside:
        return run_inside(args.inside, args.state)

    unknown = [s for s in args.scenarios if s not in SCENARIOS]
    if unknown:
        parser.error(f"unknown scenarios {unknown}; known: {sorted(SCENARIOS)}")
    for option in ("program", "driver", "sim", "samples", "sandbox", "out"):
        path = getattr(args, option)
        if not path:
            parser.error(f"--{option} is needed")
        if option != "out" and not os.path.exists(path):
            print(f"skipped: {path} is missing (build it first)")
            return SKIPPED
    become_subreaper()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    results = {}
    for name in args.scenarios or list(SCENARIOS):
        started = time.monotonic()
        results[name] = run_outside(args, name)
        word = {0: "passed", SKIPPED: "skipped"}.get(results[name], "FAILED")
        print(f"=== {name}: {word} ({time.monotonic() - started:.0f} s)", flush=True)
    failed = [n for n, r in results.items() if r not in (0, SKIPPED)]
    if failed:
        print(f"FAILED: {' '.join(failed)}; screenshots and logs in {args.out}")
        return 1
    if all(r == SKIPPED for r in results.values()):
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
