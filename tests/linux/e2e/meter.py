"""Simulated flow meters on pseudo-terminals, their logs, and load files made
for them."""
import os
import subprocess

from processes import TestFailure, wait_until

# Requests as they appear on the line (the identification probes follow the
# send-ahead byte 0x00).
POINT_TO_POINT_PROBE = bytes([0x00, 0xAA, 0x01])
NETWORK_PROBE = bytes([0x00, 0x01, 0x65, 0xC0, 0x0B])
TABLE_STATE_REQUEST = bytes([0xAA, 0x03])
TABLE_START_REQUEST = bytes([0xAA, 0x09])
NETWORK_PARAM_START = bytes([0x01, 0x6D, 0xC1, 0xCD])


class Meter:
    """One flowmeter-sim; `link` is the name that leads to its terminal."""

    def __init__(self, processes, sim, workdir, name, options):
        self.name = name
        self.link = os.path.join(workdir, name)
        self.log = os.path.join(processes.log_dir, name + "-line.log")
        processes.start(name, [sim, *options, "--link", self.link, "--log", self.log], None)
        wait_until(lambda: processes.check_alive(name) or os.path.islink(self.link), 10,
                   f"{name}'s terminal")

    def __repr__(self):
        return f"<meter {self.name}>"

    def entries(self):
        """The log as (kind, value) pairs: ("in", byte), ("out", byte),
        ("image", "table-276 check-codes ok"), ("closed", "")."""
        if not os.path.exists(self.log):
            return []
        result = []
        with open(self.log) as f:
            for line in f:
                parts = line.split(maxsplit=2)
                if len(parts) < 2:
                    continue
                kind = parts[1]
                rest = parts[2].strip() if len(parts) > 2 else ""
                result.append((kind, int(rest, 16) if kind in ("in", "out") else rest))
        return result

    def timeline(self, since=0):
        """The log past SINCE as (monotonic seconds, kind, value) triples:
        when each byte came in or went out, when the final answer left."""
        start, result = None, []
        if not os.path.exists(self.log):
            return result
        with open(self.log) as f:
            lines = [line.split(maxsplit=2) for line in f]
        for number, parts in enumerate(p for p in lines if len(p) >= 2):
            if parts[1] == "started":
                start = float(parts[2].split()[1]) - float(parts[0])
            if number < since or start is None:
                continue
            rest = parts[2].strip() if len(parts) > 2 else ""
            value = int(rest, 16) if parts[1] in ("in", "out") else rest
            result.append((start + float(parts[0]), parts[1], value))
        return result

    def mark(self):
        """A place in the log, once the line has been quiet for a moment (the
        meter logs its answer just after sending it); later questions can
        look only past it."""
        seen = [-1]

        def quiet():
            count = len(self.entries())
            settled = count == seen[0]
            seen[0] = count
            return settled

        wait_until(quiet, 10, f"{self.name}'s line to fall quiet", interval=0.1)
        return seen[0]

    def received(self, since=0):
        return bytes(v for k, v in self.entries()[since:] if k == "in")

    def images(self):
        return [v for k, v in self.entries() if k == "image"]

    def openings(self):
        """What the program sent each time it held the port open, in order,
        and whether it holds the port still (bytes came after the last close
        the meter saw)."""
        sent, current, held = [], bytearray(), False
        for kind, value in self.entries():
            if kind == "in":
                current.append(value)
                held = True
            elif kind == "closed":
                sent.append(bytes(current))
                current, held = bytearray(), False
        if held:
            sent.append(bytes(current))
        return sent, held

    def closed_since(self, mark):
        """Whether the program closed the port after MARK. (A port closed
        and opened again at once by a scan may go unnoticed; a port left
        closed is always seen.)"""
        return any(k == "closed" for k, _ in self.entries()[mark:])


def make_sample_files(tool, folder, options):
    """table.tbl, table-broken.tbl, params.par and params-broken.par for the
    instrument that flowmeter-sim plays with the same options."""
    os.makedirs(folder, exist_ok=True)
    done = subprocess.run([tool, folder, *options], capture_output=True, text=True)
    if done.returncode != 0:
        raise TestFailure(f"make-sample-files failed: {done.stderr}")
    return folder
