#!/usr/bin/env python3
"""varnok.exe batch under wine, inside the wine sandbox that
run_batch_win.sh set up: COM1 to COM4 lead to four simulated meters on
paced lines (COM1, COM3: table meters; COM2: a parameter meter; COM4: a
table meter that answers the data with a wrong final answer); their files
are in WORK/files, their logs and image logs in WORK/comN.log, comN.img.

    check_batch_win.py WINE_RUN VARNOK_EXE WORK"""
import csv
import hashlib
import io
import json
import os
import subprocess
import sys

from win_checks import check, finish

WINE_RUN, EXE, WORK = sys.argv[1:4]
FILES = os.path.join(WORK, "files")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def images(port):
    path = os.path.join(WORK, f"com{port}.img")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [(line.split()[0], line.split()[1] == "ok", bytes.fromhex(line.split()[2]))
                for line in f if line.endswith("\n")]


def received(port):
    with open(os.path.join(WORK, f"com{port}.log")) as f:
        return bytes(int(p[2], 16) for p in (line.split() for line in f)
                     if len(p) == 3 and p[1] == "in")


files = {}
for name in os.listdir(FILES):
    with open(os.path.join(FILES, name), "rb") as f:
        files[name] = f.read()
file_of = {1: "meter-1.tbl", 2: "meter-2.par", 3: "meter-3.tbl", 4: "meter-4.tbl"}

report = os.path.join(WORK, "record.csv")
env = dict(os.environ, WINE_RUN_TIMEOUT="120", LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8")
r = subprocess.run([WINE_RUN, EXE, "batch", FILES, "--yes", "--json", "--report", report],
                   capture_output=True, env=env, timeout=180)
out, err = r.stdout.decode("utf-8"), r.stderr.decode("utf-8")
check("batch: status 9 (one meter failed)", r.returncode == 9, f"{r.returncode}\n{out}\n{err}")

for port in (1, 2, 3):
    got = images(port)
    check(f"COM{port}: took its own file, exactly, once",
          len(got) == 1 and got[0][1] and got[0][2] == files[file_of[port]], repr(got))
got = images(4)
check("COM4: took its file and answered it wrongly", len(got) == 1 and got[0][2] == files[file_of[4]])
for port in (1, 3, 4):
    data = received(port)
    check(f"COM{port}: the probe, the state and start requests, then the table",
          data == bytes([0x00, 0xAA, 0x01, 0xAA, 0x03, 0xAA, 0x09]) + files[file_of[port]],
          data.hex())

try:
    result = json.loads(out)
except ValueError:
    result = None
check("--json: one object on standard output", isinstance(result, dict), out)
if isinstance(result, dict):
    outcomes = {m["port"]: m["outcome"] for m in result.get("meters", [])}
    check("--json: four meters, three loaded", sorted(outcomes) == [1, 2, 3, 4]
          and [outcomes[p] for p in (1, 2, 3)] == ["loaded"] * 3 and outcomes[4] == "failed", out)
    check("--json: no journal on Windows yet, so no record is kept",
          all(m["hash"] is None for m in result.get("meters", [])), out)

with open(report, newline="", encoding="utf-8") as f:
    rows = {int(row["port"]): row for row in csv.DictReader(io.StringIO(f.read()))
            if row["port"]}
check("report: a line per meter", sorted(rows) == [1, 2, 3, 4], repr(rows))
for port, row in sorted(rows.items()):
    data = files[file_of[port]]
    sent = images(port)[-1][2] if images(port) else b""
    check(f"report COM{port}: device, file and hashes",
          row["device"] == f"COM{port}" and row["file"] == file_of[port]
          and row["file_sha256"] == sha256(data) and row["sent_sha256"] == sha256(sent), repr(row))
check("report: the outcomes", [rows[p]["outcome"] for p in (1, 2, 3)] == ["loaded"] * 3
      and rows.get(4, {}).get("outcome") == "failed"
      and rows.get(4, {}).get("exit_status") == "7", repr(rows))
check("report: the meters of one batch",
      len({row["batch"] for row in rows.values()}) == 1
      and all(row["batch"] and row["id"] for row in rows.values()), repr(rows))
if isinstance(result, dict):
    check("report: the records --json gives",
          {row["id"] for row in rows.values()} == {m["id"] for m in result.get("meters", [])},
          repr(rows))

finish()
