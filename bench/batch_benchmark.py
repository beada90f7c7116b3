#!/usr/bin/env python3
"""Times varnok batch on a bench of sixteen meters against varnok load on
one, every line paced like a 9600-baud line (flowmeter-sim --pace 9600), in
the /dev sandbox (scripts/serial-sandbox.sh), alternately; and how much
processor time varnok and the simulator use while the lines work.

    batch_benchmark.py VARNOK FLOWMETER_SIM MAKE_SAMPLE_FILES SANDBOX [ROUNDS]

Built as build/bench/batch_benchmark [ROUNDS] (default 5). Needs root for
the sandbox's mount namespace; exits 77 without it."""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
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


def timed_run(links, locks, args):
    """Runs varnok in the sandbox: wall seconds, processor seconds of the
    run (varnok and the sandbox's few commands before it), exit status."""
    command = [SANDBOX]
    for name, target in links.items():
        command += ["--link", f"{name}={target}"]
    command += ["--", "bash", "-c", f'mount --bind {locks} /run/lock\nexec "$@"', "varnok",
                VARNOK, *args]
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    p = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, env=env, timeout=300)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if p.returncode == 77:
        print("no private mount namespace here (needs root)", file=sys.stderr)
        sys.exit(77)
    if p.returncode != 0:
        sys.exit(f"varnok {' '.join(args)} ended with status {p.returncode}: "
                 f"{p.stderr.decode('utf-8', 'replace')}")
    return wall, cpu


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
                    run = timed_run(many_bench.links(), locks, ["batch", folder, "--yes"])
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
        batch_wall, batch_cpu = line("16 meters, varnok batch", batch_runs, sim_cpu["batch"])
        ratio = batch_wall / load_wall
        share = batch_cpu / batch_wall
        print(f"ratio {ratio:.2f} (target <= {TARGET_RATIO}: "
              f"{'met' if ratio <= TARGET_RATIO else 'MISSED'}); batch CPU {share * 100:.1f} % "
              f"of its wall time (target <= {TARGET_CPU_SHARE * 100:.0f} %: "
              f"{'met' if share <= TARGET_CPU_SHARE else 'MISSED'})")
        print(f"load average after: {load_average()} ({os.cpu_count()} cores)")
    finally:
        for bench in benches:
            bench.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
