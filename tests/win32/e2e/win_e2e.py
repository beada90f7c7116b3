"""End-to-end tests of VarnokLoader.exe under wine.

    win_e2e.py --program EXE --driver EXE --sim SIM --samples TOOL
               --sandbox WINE_SANDBOX --out DIR [SCENARIO]...

Scenarios (all when none is named) that need the same meters and files share
one session: a private X display with openbox, simulated meters
(flowmeter-sim of the Linux build) on pseudo-terminals, sample files made for
them, and then, inside scripts/wine-sandbox.sh with those terminals mapped to
the COM ports, the scenarios themselves one after the other, the program
started afresh for each (this file again with --inside). Screenshots and logs
go to DIR/SCENARIO/ (the session's shared logs to its first scenario's). Exit status: 0 all passed, 1 a scenario failed,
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
sys.path.insert(0, os.path.join(ROOT, "tests", "linux", "e2e"))  # processes, meter, screen, x_input, program_texts

from processes import (ProcessGroup, SkipTest, TestFailure, become_subreaper,  # noqa: E402
                       note)
from win_scenarios import SCENARIOS  # noqa: E402

SKIPPED = 77


def sessions(names):
    """The scenarios grouped by what they need set up, in order of first
    appearance: each group runs in one wine session."""
    groups = {}
    for name in names:
        groups.setdefault(SCENARIOS[name].setting(), []).append(name)
    return list(groups.values())


def run_outside(args, names):
    """Sets up the display, meters and files that the scenarios NAMES share
    and runs them inside one wine sandbox. Returns {name: 0, 1 or 77}."""
    first = SCENARIOS[names[0]]
    outs = {}
    for name in names:
        outs[name] = os.path.join(args.out, name)
        shutil.rmtree(outs[name], ignore_errors=True)
        os.makedirs(outs[name])
    workdir = tempfile.mkdtemp(prefix=f"varnok-win-e2e-{names[0]}-")
    # The display's, the meters' and the sandbox's logs go with the first.
    processes = ProcessGroup(outs[names[0]])
    results_file = os.path.join(workdir, "results.json")
    try:
        from desktop import start_desktop
        env = start_desktop(processes)
        from meter import Meter, make_sample_files
        meters, coms = {}, []
        for meter_name, (com, options) in first.meters.items():
            m = Meter(processes, args.sim, workdir, meter_name, options)
            meters[meter_name] = {"log": m.log, "com": com}
            coms += ["--com", f"{com}={os.path.realpath(m.link)}"]
        samples = None
        if first.files is not None:
            samples = make_sample_files(args.samples, os.path.join(workdir, "files"),
                                        first.files)
        state = {"outs": outs, "program": args.program, "driver": args.driver,
                 "workdir": workdir, "samples": samples, "meters": meters,
                 "results": results_file}
        state_file = os.path.join(workdir, "state.json")
        with open(state_file, "w") as f:
            json.dump(state, f)
        limit = sum(SCENARIOS[n].limit for n in names)
        argv = [args.sandbox, "--display", "--timeout", str(limit), *coms, "--",
                sys.executable, "-B", os.path.abspath(__file__), "--inside", ",".join(names),
                "--state", state_file]
        note(f"{', '.join(names)}: running inside the wine sandbox")
        done = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, timeout=limit + 120)
        results = {}
        if os.path.exists(results_file):
            with open(results_file) as f:
                results = json.load(f)
        if done.returncode == SKIPPED and not results:
            return {n: SKIPPED for n in names}
        # A scenario without a result did not get to its end.
        return {n: results.get(n, 1) for n in names}
    except SkipTest as e:
        print(f"{', '.join(names)}: skipped: {e}")
        return {n: SKIPPED for n in names}
    except Exception as e:  # noqa: a broken set-up fails the scenarios
        traceback.print_exc()
        print(f"{', '.join(names)}: FAILED while setting up: {e}")
        return {n: 1 for n in names}
    finally:
        processes.stop_all()
        shutil.rmtree(workdir, ignore_errors=True)


def run_inside(names, state_file):
    """The scenarios, inside the sandbox with the wine server running, each
    with the program started afresh."""
    from win_run import WinRun
    with open(state_file) as f:
        state = json.load(f)
    results = {}
    for name in names:
        run = WinRun(dict(state, out=state["outs"][name]))
        started = time.monotonic()
        results[name] = run_one(run, name)
        run.stop()
        print(f"=== {name}: {'passed' if results[name] == 0 else 'FAILED'} "
              f"({time.monotonic() - started:.0f} s)", flush=True)
        with open(state["results"], "w") as f:
            json.dump(results, f)
    return 0 if all(r == 0 for r in results.values()) else 1
    # The sandbox stops the wine server, and with it the program, at the end.


def run_one(run, name):
    try:
        SCENARIOS[name].run(run)
        print(f"{name}: passed; screenshots in {run.out}")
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenarios", nargs="*")
    parser.add_argument("--inside")
    parser.add_argument("--state")
    for option in ("program", "driver", "sim", "samples", "sandbox", "out"):
        parser.add_argument("--" + option)
    args = parser.parse_args()
    if args.inside:
        return run_inside(args.inside.split(","), args.state)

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
    for group in sessions(args.scenarios or list(SCENARIOS)):
        started = time.monotonic()
        results.update(run_outside(args, group))
        for name in group:
            word = {0: "passed", SKIPPED: "skipped"}.get(results[name], "FAILED")
            print(f"{name}: {word}", flush=True)
        print(f"(session of {len(group)} took {time.monotonic() - started:.0f} s)", flush=True)
    failed = [n for n, r in results.items() if r not in (0, SKIPPED)]
    if failed:
        print(f"FAILED: {' '.join(failed)}; screenshots and logs in {args.out}")
        return 1
    if all(r == SKIPPED for r in results.values()):
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
