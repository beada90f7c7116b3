#!/usr/bin/env python3
"""Times varnok batch on a bench of sixteen meters against varnok load on
one, every line paced like a 9600-baud line (flowmeter-sim --pace 9600), in
the /dev sandbox (scripts/serial-sandbox.sh), alternately; and how much
processor time varnok and the simulator use while the lines work.

    batch_benchmark.py VARNOK FLOWMETER_SIM MAKE_SAMPLE_FILES SANDBOX [ROUNDS]

Built as build/bench/batch_benchmark [ROUNDS] (default 5). Needs root for
the sandbox's mount namespace; exits 77 without it."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "linux", "tool"))
from bench_meters import Bench, Meter, make_folder  # noqa: E402

VARNOK, SIM, SAMPLES, SANDBOX = sys.argv[1:5]
ROUNDS = int(sys.argv[5]) if len(sys.argv) > 5 else 5
PACE = 9600
TARGET_RATIO = 1.3
# The lines do the work: varnok's processor time stays a small part of the
# wall time (a loop that waited by spinning would take it all).
TARGET_CPU_SHARE = 0.10


def sixteen_table_meters():
    return [Meter(port, 7, 41, "3130%02x%02x" % (0x30 + port // 10, 0x30 + port % 10))
            for port in range(1, 17)]


def process_cpu_seconds(pid):
    """User and system time of a running process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# Inside the sandbox, once its /dev and lock folder stand: the wall time of
# varnok alone and the processor time of its process (bash's times: the
# children's user and system time, before and after it).
TIMED_SCRIPT = """mount --bind "$LOCKS" /run/lock
times >"$TIMES"
t0=$EPOCHREALTIME
"$@"
status=$?
t1=$EPOCHREALTIME
times >>"$TIMES"
echo "$t0 $t1" >>"$TIMES"
exit $status
"""


def seconds_of(text):
    """bash's times: "0m0.012s" -> 0.012."""
    minutes, rest = text.rstrip("s").split("m")
    return int(minutes) * 60 + float(rest)


def sample_cpu(shell_pid, samples, done):
    """Every 5 ms, the processor time varnok (the sandbox shell's child) has
    used so far, with the moment."""
    while not done.is_set():
        try:
            with open(f"/proc/{shell_pid}/task/{shell_pid}/children") as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            children = []
        for child in children:
            try:
                with open(f"/proc/{child}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0] != VARNOK.encode():
                        continue
                samples.append((time.monotonic(), process_cpu_seconds(child)))
            except OSError:
                pass
        done.wait(0.005)


def cpu_between(samples, start, end):
    """varnok's processor time from start to end, from the samples: the
    last one before start and the first one after end (or, where varnok
    ended before the next sample, its last one)."""
    if not samples:
        return None
    before = [cpu for t, cpu in samples if t <= start] or [samples[0][1]]
    after = [cpu for t, cpu in samples if t >= end] or [samples[-1][1]]
    return after[0] - before[-1]


def transfer_window(bench, since):
    """From the meters' logs: the moment the first meter took its first
    data byte after since, and the moment the last took its whole image."""
    first, last = None, None
    for m in bench.meters:
        start, after_start, taken = None, False, None
        with open(bench.log(m)) as f:
            for line in f:
                parts = line.split()
                if parts[1] == "started":
                    start = float(parts[3])
                    continue
                at = start + float(parts[0])
                if at < since:
                    continue
                if parts[1:] == ["out", "55"]:
                    after_start = True
                elif parts[1] == "in" and after_start and taken is None:
                    taken = at
                elif parts[1] == "image":
                    last = at if last is None else max(last, at)
        if taken is not None:
            first = taken if first is None else min(first, taken)
    return first, last


def timed_run(links, locks, args, bench=None):
    """Runs varnok in the sandbox: its wall seconds and processor seconds
    (the sandbox's own start left out); with bench, also the seconds the
    lines carried the images and varnok's processor seconds meanwhile."""
    times = os.path.join(locks + ".times")
    command = [SANDBOX]
    for name, target in links.items():
        command += ["--link", f"{name}={target}"]
    command += ["--", "bash", "-c", TIMED_SCRIPT, "varnok", VARNOK, *args]
    # The records go to a journal beside the lock folder, never the user's.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "LOCKS": locks,
           "TIMES": times, "XDG_DATA_HOME": locks + ".data"}
    started = time.monotonic()
    p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, env=env)
    samples, done = [], threading.Event()
    sampler = threading.Thread(target=sample_cpu, args=(p.pid, samples, done))
    sampler.start()
    try:
        _, err = p.communicate(timeout=300)
    finally:
        done.set()
        sampler.join()
    if p.returncode == 77:
        print("no private mount namespace here (needs root)", file=sys.stderr)
        sys.exit(77)
    if p.returncode != 0:
        sys.exit(f"varnok {' '.join(args)} ended with status {p.returncode}: "
                 f"{err.decode('utf-8', 'replace')}")
    with open(times) as f:
        # The shell's own times, its children's, again after, the clock.
        _, _, user0, system0, _, _, user1, system1, t0, t1 = f.read().split()
    cpu = (seconds_of(user1) + seconds_of(system1)) - (seconds_of(user0) + seconds_of(system0))
    wall = float(t1.replace(",", ".")) - float(t0.replace(",", "."))
    if bench is None:
        return wall, cpu
    first, last = transfer_window(bench, started)
    return wall, cpu, last - first, cpu_between(samples, first, last)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    work = tempfile.mkdtemp(prefix="varnok-batch-bench-")
    os.chmod(work, 0o755)
    benches = []
    try:
        meters = sixteen_table_meters()
        folder = os.path.join(work, "files")
        make_folder(folder, meters, SAMPLES, extra_broken=False)
        one = [meters[0]]
        single_file = os.path.join(folder, one[0].file_name)
        locks = os.path.join(work, "locks")
        os.makedirs(locks)
        many_bench = Bench(SIM, work, "batch", meters, pace=PACE)
        one_bench = Bench(SIM, work, "load", one, pace=PACE)
        benches = [many_bench, one_bench]

        print(f"batch: 16 meters by one varnok batch, 1 by varnok load, {ROUNDS} runs each "
              f"in turn; lines paced at {PACE} baud (1.15 ms a byte)")
        print(f"load average before: {load_average()} ({os.cpu_count()} cores)")
        load_runs, batch_runs = [], []
        sim_cpu = {"batch": [], "load": []}
        for i in range(ROUNDS):
            for which in (("load", "batch") if i % 2 == 0 else ("batch", "load")):
                bench = one_bench if which == "load" else many_bench
                sim_before = process_cpu_seconds(bench.process.pid)
                if which == "load":
                    run = timed_run(one_bench.links(), locks, ["load", single_file, "--yes"])
                    load_runs.append(run)
                else:
                    run = timed_run(many_bench.links(), locks, ["batch", folder, "--yes"],
                                    many_bench)
                    batch_runs.append(run)
                sim_cpu[which].append(process_cpu_seconds(bench.process.pid) - sim_before)
        for bench, count in ((one_bench, 1), (many_bench, 16)):
            loaded = sum(1 for m in bench.meters if len(bench.images(m)) == ROUNDS)
            if loaded != count:
                sys.exit(f"only {loaded} of {count} meters took every image")

        def line(name, runs, sims):
            wall = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            print(f"{name:<24} median {wall * 1000:8.1f} ms  CPU {cpu * 1000:6.1f} ms "
                  f"({cpu / wall * 100:4.1f} % of wall)  simulator CPU "
                  f"{statistics.median(sims) * 1000:5.1f} ms  min {min(r[0] for r in runs) * 1000:.1f}"
                  f"  max {max(r[0] for r in runs) * 1000:.1f}")
            return wall, cpu

        load_wall, _ = line("one meter, varnok load", load_runs, sim_cpu["load"])
        batch_wall, _ = line("16 meters, varnok batch", batch_runs, sim_cpu["batch"])
        window = statistics.median(r[2] for r in batch_runs)
        window_cpu = statistics.median(r[3] for r in batch_runs if r[3] is not None)
        share = window_cpu / window
        print(f"{'while the lines work':<24} median {window * 1000:8.1f} ms  CPU "
              f"{window_cpu * 1000:6.1f} ms ({share * 100:4.1f} % of it)  "
              f"(first table byte to last image, 16 meters)")
        ratio = batch_wall / load_wall
        print(f"ratio {ratio:.2f} (target <= {TARGET_RATIO}: "
              f"{'met' if ratio <= TARGET_RATIO else 'MISSED'}); CPU while the lines work "
              f"{share * 100:.1f} % (target <= {TARGET_CPU_SHARE * 100:.0f} %: "
              f"{'met' if share <= TARGET_CPU_SHARE else 'MISSED'})")
        print(f"load average after: {load_average()} ({os.cpu_count()} cores)")
    finally:
        for bench in benches:
            bench.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
