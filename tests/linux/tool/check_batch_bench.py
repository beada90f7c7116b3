#!/usr/bin/env python3
"""varnok batch on a bench of sixteen simulated meters, each on its own
pseudo-terminal behind one of the sixteen scanned names, in a private mount
namespace whose /dev holds only those names (scripts/serial-sandbox.sh) and
whose lock folder is a folder of the test's.

    check_batch_bench.py VARNOK FLOWMETER_SIM MAKE_SAMPLE_FILES SANDBOX

The lines are paced like 9600-baud lines. Every meter is also loaded alone,
with varnok load, on a meter of the same identity: what batch sends each
meter must be exactly what that single load sent.

Exits 77 (skipped) when no private mount namespace can be had."""
import csv
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench_meters import (Bench, make_folder, sha256, standard_bench,  # noqa: E402
                          wait_until)

VARNOK, SIM, SAMPLES, SANDBOX = sys.argv[1:5]
LIMIT = 120  # seconds for any one program run; runs end far sooner
PACE = 9600


def sandbox_command(links, locks, args):
    command = [SANDBOX]
    for name, target in links.items():
        command += ["--link", f"{name}={target}"]
    script = f'mount --bind {locks} /run/lock\nexec "$@"'
    return command + ["--", "bash", "-c", script, "varnok", VARNOK, *args]


def sandbox_env():
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}


def run(links, locks, args):
    """Runs varnok in the sandbox to its end."""
    result = subprocess.run(sandbox_command(links, locks, args), stdin=subprocess.DEVNULL,
                            capture_output=True, env=sandbox_env(), timeout=LIMIT)
    if result.returncode == 77:
        raise unittest.SkipTest("no private mount namespace here")
    result.stdout = result.stdout.decode("utf-8")
    result.stderr = result.stderr.decode("utf-8", "replace")
    return result


def line_settings(path):
    """The terminal's settings as a program finds them when it opens it."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def set_odd_settings(path):
    """Settings no load uses (4800 baud, 7 data bits, even parity, canonical
    input), so that a port left with the load's settings shows."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        attrs = termios.tcgetattr(fd)
        attrs[2] = (attrs[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.CREAD
        attrs[3] |= termios.ICANON
        attrs[4] = attrs[5] = termios.B4800
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
    finally:
        os.close(fd)


class BatchBench(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="varnok-batch-")
        os.chmod(cls.dir, 0o755)
        cls.meters = standard_bench()
        cls.folder = os.path.join(cls.dir, "files")
        cls.files = make_folder(cls.folder, cls.meters, SAMPLES)
        cls.reference = cls.single_loads()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def single_loads(cls):
        """Each meter with a file loaded alone by varnok load (on a fresh
        meter of the same identity, without faults and unpaced): what it
        received, by port."""
        bench = Bench(SIM, cls.dir, "single", cls.meters, with_faults=False)
        locks = cls.locks_folder("single")
        try:
            received = {}
            for m in cls.meters:
                if m.file is None:
                    continue
                r = run(bench.links(), locks,
                        ["load", os.path.join(cls.folder, m.file_name), "--port", str(m.port),
                         "--yes"])
                assert r.returncode == 0, (m.port, r.stdout, r.stderr)
                received[m.port] = bench.received(m)
                assert bench.images(m) and bench.images(m)[-1][1], (m.port, bench.images(m))
            return received
        finally:
            bench.stop()

    @classmethod
    def locks_folder(cls, tag):
        folder = os.path.join(cls.dir, "locks-" + tag)
        os.makedirs(folder)
        return folder

    def bench(self, tag, pace=PACE):
        bench = Bench(SIM, self.dir, tag, self.meters, pace=pace)
        self.addCleanup(bench.stop)
        return bench

    def test_single_loads_reached_every_meter(self):
        """The reference itself: every meter with a file took its image."""
        self.assertEqual(sorted(self.reference),
                         sorted(m.port for m in self.meters if m.file is not None))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
