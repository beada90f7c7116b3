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


def sandbox_env(journal):
    """The environment of a run: its records go to the test's journal."""
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
            "VARNOK_JOURNAL": journal}


def run(links, locks, args, journal):
    """Runs varnok in the sandbox to its end."""
    result = subprocess.run(sandbox_command(links, locks, args), stdin=subprocess.DEVNULL,
                            capture_output=True, env=sandbox_env(journal), timeout=LIMIT)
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
        if not os.environ.get("KEEP_BATCH_BENCH"):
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
                         "--yes"], os.path.join(cls.dir, "single.sqlite"))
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

    def journal(self, tag):
        return os.path.join(self.dir, tag + ".sqlite")

    def assert_journal_holds(self, journal, rows):
        """The journal holds each meter's record of the run exactly once,
        finished, as the run gave it, and nothing else."""
        r = run({}, self.locks_folder("records-" + os.path.basename(journal)),
                ["records", "--json"], journal)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        kept = json.loads(r.stdout)["records"]
        ids = [k["id"] for k in kept]
        self.assertEqual(len(ids), len(set(ids)), "a record kept twice")
        self.assertEqual(sorted(ids), sorted(row["id"] for row in rows))
        self.assertNotIn("unfinished", [k["outcome"] for k in kept])
        by_id = {row["id"]: row for row in rows}
        for k in kept:
            self.assertEqual(k, by_id[k["id"]])

    def test_single_loads_reached_every_meter(self):
        """The reference itself: every meter with a file took its image."""
        self.assertEqual(sorted(self.reference),
                         sorted(m.port for m in self.meters if m.file is not None))

    def odd_settings_on_every_port(self, bench):
        """Settings no load uses on every meter's terminal; returns them."""
        before = {}
        for m in self.meters:
            set_odd_settings(bench.terminals[m.port])
            before[m.port] = line_settings(bench.terminals[m.port])
        return before

    def assert_ports_put_back(self, bench, before, locks):
        self.assertEqual(os.listdir(locks), [], "lock files left behind")
        for m in self.meters:
            if "hangup-after=100" in m.faults:
                continue  # its terminal is gone
            self.assertEqual(line_settings(bench.terminals[m.port]), before[m.port],
                             f"port {m.port}'s settings not put back")

    def assert_rows(self, rows, bench):
        """The records of one run: one per meter identified, of one batch;
        names, identities, hashes and outcomes right. Numbers and nulls as
        the JSON gives them or as CSV text."""
        def text(value):
            return "" if value is None else str(value)
        by_port = {int(row["port"]): row for row in rows}
        self.assertEqual(len(by_port), len(rows), rows)
        self.assertEqual(sorted(by_port), list(range(1, 17)), rows)
        self.assertEqual(len({row["batch"] for row in rows}), 1, rows)
        self.assertNotIn(text(rows[0]["batch"]), ("", "None"))
        for m in self.meters:
            row = by_port[m.port]
            what = f"port {m.port}: {row}"
            self.assertEqual(row["device"], "/dev/" + m.name, what)
            self.assertEqual(int(row["type"]), m.type, what)
            self.assertEqual(int(row["version"]), m.version, what)
            self.assertEqual(int(row["serial"]), m.serial_number, what)
            for moment in ("started", "ended"):
                self.assertRegex(row[moment], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$",
                                 what)
            self.assertRegex(text(row["hash"]), r"^[0-9a-f]{64}$", what)
            if m.expect == "skipped":
                self.assertEqual(row["outcome"], "skipped", what)
                self.assertEqual(text(row["sent_sha256"]), "", what)
                self.assertEqual(text(row["file"]), "", what)
                self.assertNotEqual(int(row["exit_status"]), 0, what)
                continue
            data = self.files[m.file_name]
            self.assertEqual(row["file"], m.file_name, what)
            self.assertEqual(row["kind"], "parameters" if m.file == "param" else "table", what)
            self.assertEqual(row["file_sha256"], sha256(data), what)
            if m.expect == "loaded":
                self.assertEqual(row["outcome"], "loaded", what)
                self.assertEqual(int(row["exit_status"]), 0, what)
                self.assertEqual(row["status"], "Загрузка завершена", what)
                self.assertEqual(row["sent_sha256"], sha256(bench.images(m)[-1][2]), what)
            else:
                self.assertEqual(int(row["exit_status"]), 7, what)
                self.assertEqual(row["outcome"], "failed", what)
            if "final-reply=3F" in m.faults:
                self.assertEqual(row["sent_sha256"], sha256(bench.images(m)[-1][2]), what)

    def assert_meters_got_exactly(self, bench):
        """What each meter received: a loaded meter exactly what varnok load
        sent a meter like it; the faulty ones what they took before they
        failed; the meter without a file its probe only."""
        for m in self.meters:
            received = bench.received(m)
            images = bench.images(m)
            if m.expect == "loaded" or "final-reply=3F" in m.faults:
                self.assertEqual(received, self.reference[m.port],
                                 f"port {m.port}: not the bytes of a single load")
                self.assertEqual(len(images), 1, m.port)
                if m.type == 7 or m.file == "param":
                    # A full-image meter of the file's own type takes the file as it is.
                    self.assertEqual(images[0][2], self.files[m.file_name], m.port)
                self.assertTrue(images[0][1], m.port)
            elif "hangup-after=100" in m.faults:
                self.assertEqual(images, [], m.port)
                self.assertTrue(self.reference[m.port].startswith(received), m.port)
            else:
                self.assertEqual(received, bytes([0x00, 0xAA, 0x01]), m.port)
        for name, data in self.files.items():
            with open(os.path.join(self.folder, name), "rb") as f:
                self.assertEqual(f.read(), data, f"{name} changed")

    def test_batch_loads_each_meter_its_own_file(self):
        bench = self.bench("all")
        locks = self.locks_folder("all")
        before = self.odd_settings_on_every_port(bench)
        report = os.path.join(self.dir, "record.csv")
        journal = self.journal("all")
        r = run(bench.links(), locks, ["batch", self.folder, "--yes", "--json", "--report", report],
                journal)
        self.assertEqual(r.returncode, 9, r.stdout + r.stderr)  # some failed or skipped
        self.assert_meters_got_exactly(bench)
        self.assert_ports_put_back(bench, before, locks)

        with open(report, newline="", encoding="utf-8") as f:
            text = f.read()
        rows = list(csv.DictReader(io.StringIO(text)))
        self.assert_rows(rows, bench)

        # --json: one object, whose meters are the records the report has
        # and the journal keeps; the broken file is never sent, and said so.
        result = json.loads(r.stdout)
        self.assert_rows(result["meters"], bench)
        self.assertEqual({row["id"]: row["outcome"] for row in result["meters"]},
                         {row["id"]: row["outcome"] for row in rows})
        self.assert_journal_holds(journal, result["meters"])
        refused = [f for f in result["files"] if f["refused"] is not None]
        self.assertEqual([(f["name"], f["sha256"]) for f in refused],
                         [("broken.tbl", sha256(self.files["broken.tbl"]))])
        self.assertIn("file broken.tbl: never sent", r.stderr)

        # A second run appends its records under the one header.
        again = self.bench("again")
        r = run(again.links(), self.locks_folder("again"), ["batch", self.folder, "--yes",
                                                             "--report", report], journal)
        self.assertEqual(r.returncode, 9, r.stdout + r.stderr)
        with open(report, newline="", encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(text.count("id,batch,"), 1, text)
        self.assertEqual(len(list(csv.DictReader(io.StringIO(text)))), 2 * len(rows))

    def test_json_lines_record(self):
        bench = self.bench("jsonl")
        locks = self.locks_folder("jsonl")
        report = os.path.join(self.dir, "record.jsonl")
        journal = self.journal("jsonl")
        r = run(bench.links(), locks, ["batch", self.folder, "--yes", "--report", report], journal)
        self.assertEqual(r.returncode, 9, r.stdout + r.stderr)
        with open(report, encoding="utf-8") as f:
            rows = [json.loads(line) for line in f]
        self.assert_rows(rows, bench)
        self.assert_meters_got_exactly(bench)
        self.assert_journal_holds(journal, rows)

    def interrupted_run(self, tag, moment, what):
        """Starts batch on a fresh bench, sends it SIGINT once moment(bench)
        holds, and waits for its end: the bench, the record's rows by port,
        and the settings the ports had before."""
        bench = self.bench(tag)
        locks = self.locks_folder(tag)
        before = self.odd_settings_on_every_port(bench)
        report = os.path.join(self.dir, tag + ".jsonl")
        journal = self.journal(tag)
        p = subprocess.Popen(sandbox_command(bench.links(), locks,
                                             ["batch", self.folder, "--yes", "--report", report]),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=sandbox_env(journal))
        try:
            wait_until(lambda: p.poll() is not None or moment(bench), what, limit=LIMIT)
            self.assertIsNone(p.poll(), f"batch ended before {what}")
            # Each port in use is claimed by its lock file meanwhile.
            self.assertTrue(any(n.startswith("LCK..") for n in os.listdir(locks)))
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=LIMIT)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        if p.returncode == 77:
            self.skipTest("no private mount namespace here")
        self.assertEqual(p.returncode, 10, out.decode() + err.decode("utf-8", "replace"))
        with open(report, encoding="utf-8") as f:
            records = [json.loads(line) for line in f]
        rows = {row["port"]: row for row in records}
        self.assertEqual(len(rows), len(records), "a meter recorded twice")
        self.assert_journal_holds(journal, records)
        self.assert_ports_put_back(bench, before, locks)
        return bench, rows

    def test_ctrl_c_lets_the_transfers_on_the_line_finish(self):
        # The table meters answer the first probe and are soon on the line;
        # the parameter meter on port 6 answers only the network probe, which
        # comes a second after the first: the signal comes while it is still
        # being found, so its load must never start.
        bench, rows = self.interrupted_run(
            "transfers", lambda b: any(b.data_started(m) for m in self.meters), "a transfer")
        self.assertEqual(sorted(rows), list(range(1, 17)))
        late = next(m for m in self.meters if m.protocol == "net")
        self.assertFalse(bench.data_started(late), "a load started after the signal")
        self.assertEqual(bench.images(late), [])
        self.assertNotIn(bytes([0xAA, 0x09]), bench.received(late))
        self.assertEqual(rows[late.port]["outcome"], "interrupted", rows[late.port])
        for m in self.meters:
            images = bench.images(m)
            started = bench.data_started(m)
            if m.expect == "skipped" or m.faults or m is late:
                continue
            if started:
                # A transfer on the line when the signal came was finished.
                self.assertEqual(len(images), 1, f"port {m.port}")
                self.assertTrue(images[0][1], f"port {m.port}")
                self.assertEqual(rows[m.port]["outcome"], "loaded", rows[m.port])
            else:
                self.assertEqual(images, [], f"port {m.port}")
                self.assertNotEqual(rows[m.port]["outcome"], "loaded", rows[m.port])


if __name__ == "__main__":
    if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: no private mount namespace here (needs root)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2)
