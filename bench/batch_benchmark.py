#!/usr/bin/env python3
"""Times varnok batch on a bench of meters against varnok load on one,
every line paced like a 9600-baud line (flowmeter-sim --pace 9600), in the
/dev sandbox (scripts/serial-sandbox.sh), alternately; and how much
processor time varnok and the simulator use while the lines work.

    batch_benchmark.py VARNOK FLOWMETER_SIM MAKE_SAMPLE_FILES SANDBOX [--network] [ROUNDS]

The bench: sixteen meters behind the scanned names, the batch finding them
on its own (target: 1.3 times the one). With --network, twenty-four in one
batch: those sixteen, named by their numbers, and eight behind ser2net on
loopback (RFC 2217), each its own connection to a paced terminal (target:
1.1 times the one). Every meter takes its own file of the folder; a run in
which not every meter is loaded ends the benchmark with an error.

Built as build/bench/batch_benchmark [--network] [ROUNDS] (default 5).
Needs root for the sandbox's mount namespace, and ser2net for --network;
exits 77 without them."""
import json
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
from bench_meters import Bench, Meter, Ser2net, make_folder  # noqa: E402

VARNOK, SIM, SAMPLES, SANDBOX = sys.argv[1:5]
NETWORK = "--network" in sys.argv[5:]
_rest = [a for a in sys.argv[5:] if a != "--network"]
ROUNDS = int(_rest[0]) if _rest else 5
PACE = 9600
LOCAL_METERS = 16
NETWORK_METERS = 8 if NETWORK else 0
TARGET_RATIO = 1.1 if NETWORK else 1.3
# The lines do the work: varnok's processor time stays a small part of the
# wall time (a loop that waited by spinning would take it all).
TARGET_CPU_SHARE = 0.10


def table_meters(ports):
    """Type 7 table meters, each with a serial number of its own: 1001 for
    port 1 ... 1024 for port 24."""
    return [Meter(port, 7, 41, "3130%02x%02x" % (0x30 + port // 10, 0x30 + port % 10))
            for port in ports]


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


def transfer_window(benches, since):
    """From the meters' logs: the moment the first meter took its first
    data byte after since, and the moment the last took its whole image."""
    first, last = None, None
    for bench, m in ((b, m) for b in benches for m in b.meters):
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


def timed_run(links, locks, args, benches=None):
    """Runs varnok in the sandbox: its wall seconds, processor seconds (the
    sandbox's own start left out) and what it printed; with benches, also
    the seconds the lines carried the images and varnok's processor seconds
    meanwhile."""
    times = os.path.join(locks + ".times")
    command = [SANDBOX]
    for name, target in links.items():
        command += ["--link", f"{name}={target}"]
    command += ["--", "bash", "-c", TIMED_SCRIPT, "varnok", VARNOK, *args]
    # The records go to a journal beside the lock folder, never the user's.
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8", "LOCKS": locks,
           "TIMES": times, "XDG_DATA_HOME": locks + ".data"}
    started = time.monotonic()
    p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, env=env)
    samples, done = [], threading.Event()
    sampler = threading.Thread(target=sample_cpu, args=(p.pid, samples, done))
    sampler.start()
    try:
        out, err = p.communicate(timeout=300)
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
    if benches is None:
        return wall, cpu, out
    first, last = transfer_window(benches, started)
    return wall, cpu, out, last - first, cpu_between(samples, first, last)


def check_loaded(printed, devices):
    """varnok's --json output: every meter of devices has a record, and
    every record says "loaded"; anything else ends the benchmark (a run that
    did not load them all is no timing)."""
    result = json.loads(printed)
    records = result["meters"] if "meters" in result else [result["record"]]
    outcomes = {r["device"]: r["outcome"] for r in records}
    if sorted(outcomes) != sorted(devices) or set(outcomes.values()) != {"loaded"}:
        missing = sorted(set(devices) - set(outcomes))
        not_loaded = {d: o for d, o in outcomes.items() if o != "loaded"}
        sys.exit(f"not every meter was loaded: outcome {result['outcome']}, "
                 f"no record for {missing}, not loaded: {not_loaded}")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def process_cpu_of(processes):
    return sum(process_cpu_seconds(p.pid) for p in processes)


def main():
    if NETWORK and not shutil.which("ser2net"):
        print("no ser2net here (Debian package ser2net)", file=sys.stderr)
        sys.exit(77)
    work = tempfile.mkdtemp(prefix="varnok-batch-bench-")
    os.chmod(work, 0o755)
    servers = []
    try:
        local = table_meters(range(1, LOCAL_METERS + 1))
        remote = table_meters(range(LOCAL_METERS + 1, LOCAL_METERS + NETWORK_METERS + 1))
        folder = os.path.join(work, "files")
        make_folder(folder, local + remote, SAMPLES, extra_broken=False)
        single_file = os.path.join(folder, local[0].file_name)
        locks = os.path.join(work, "locks")
        os.makedirs(locks)
        # The one meter is a meter of its own, on a line of its own.
        one_bench = Bench(SIM, work, "load", local[:1], pace=PACE)
        servers.append(one_bench)
        local_bench = Bench(SIM, work, "batch", local, pace=PACE)
        servers.append(local_bench)
        batch_benches = [local_bench]
        devices = [f"/dev/{m.name}" for m in local]
        batch_args = ["batch", folder, "--yes", "--json"]
        ser2net = None
        if NETWORK:
            remote_bench = Bench(SIM, work, "network", remote, pace=PACE)
            servers.append(remote_bench)
            batch_benches.append(remote_bench)
            ser2net = Ser2net(os.path.join(work, "ser2net.yaml"),
                              [remote_bench.terminals[m.port] for m in remote_bench.meters])
            servers.append(ser2net)
            devices += ser2net.urls()
            for port in [str(m.port) for m in local] + ser2net.urls():
                batch_args += ["--port", port]
            print(f"batch: {LOCAL_METERS + NETWORK_METERS} meters by one varnok batch "
                  f"({LOCAL_METERS} on the scanned names, {NETWORK_METERS} behind ser2net on "
                  f"loopback by RFC 2217), 1 by varnok load, {ROUNDS} runs each in turn; "
                  f"lines paced at {PACE} baud (1.15 ms a byte)")
        else:
            print(f"batch: {LOCAL_METERS} meters by one varnok batch, 1 by varnok load, "
                  f"{ROUNDS} runs each in turn; lines paced at {PACE} baud (1.15 ms a byte)")
        print(f"load average before: {load_average()} ({os.cpu_count()} cores)")
        load_runs, batch_runs = [], []
        sim_cpu = {"batch": [], "load": []}
        ser2net_cpu = []
        for i in range(ROUNDS):
            for which in (("load", "batch") if i % 2 == 0 else ("batch", "load")):
                sims = [one_bench.process] if which == "load" else [
                    b.process for b in batch_benches]
                sim_before = process_cpu_of(sims)
                if which == "load":
                    run = timed_run(one_bench.links(), locks,
                                    ["load", single_file, "--yes", "--json"])
                    check_loaded(run[2], ["/dev/" + local[0].name])
                    load_runs.append(run)
                else:
                    server_before = process_cpu_of([ser2net.process] if ser2net else [])
                    run = timed_run(local_bench.links(), locks, batch_args, batch_benches)
                    check_loaded(run[2], devices)
                    batch_runs.append(run)
                    ser2net_cpu.append(
                        process_cpu_of([ser2net.process] if ser2net else []) - server_before)
                sim_cpu[which].append(process_cpu_of(sims) - sim_before)
        for bench in [one_bench] + batch_benches:
            loaded = sum(1 for m in bench.meters if len(bench.images(m)) == ROUNDS)
            if loaded != len(bench.meters):
                sys.exit(f"only {loaded} of {len(bench.meters)} meters took every image")

        def line(name, runs, sims):
            wall = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            print(f"{name:<24} median {wall * 1000:8.1f} ms  CPU {cpu * 1000:6.1f} ms "
                  f"({cpu / wall * 100:4.1f} % of wall)  simulator CPU "
                  f"{statistics.median(sims) * 1000:5.1f} ms  min {min(r[0] for r in runs) * 1000:.1f}"
                  f"  max {max(r[0] for r in runs) * 1000:.1f}")
            return wall, cpu

        count = LOCAL_METERS + NETWORK_METERS
        load_wall, _ = line("one meter, varnok load", load_runs, sim_cpu["load"])
        batch_wall, _ = line(f"{count} meters, varnok batch", batch_runs, sim_cpu["batch"])
        if ser2net:
            print(f"{'ser2net':<24} CPU {statistics.median(ser2net_cpu) * 1000:6.1f} ms a batch "
                  f"(median; {NETWORK_METERS} connections, its own process)")
        window = statistics.median(r[3] for r in batch_runs)
        window_cpu = statistics.median(r[4] for r in batch_runs if r[4] is not None)
        share = window_cpu / window
        print(f"{'while the lines work':<24} median {window * 1000:8.1f} ms  CPU "
              f"{window_cpu * 1000:6.1f} ms ({share * 100:4.1f} % of it)  "
              f"(first table byte to last image, {count} meters)")
        ratio = batch_wall / load_wall
        print(f"ratio {ratio:.2f} (target <= {TARGET_RATIO}: "
              f"{'met' if ratio <= TARGET_RATIO else 'MISSED'}); CPU while the lines work "
              f"{share * 100:.1f} % (target <= {TARGET_CPU_SHARE * 100:.0f} %: "
              f"{'met' if share <= TARGET_CPU_SHARE else 'MISSED'})")
        print(f"load average after: {load_average()} ({os.cpu_count()} cores)")
    finally:
        # ser2net first: it holds terminals of a simulator.
        for server in reversed(servers):
            server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
