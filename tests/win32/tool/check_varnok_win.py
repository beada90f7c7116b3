#!/usr/bin/env python3
"""varnok.exe under wine, inside the wine sandbox that run_varnok_tests.sh
set up: COM1 and COM20 lead to flowmeter-sim's meters (type 7, version 41,
serial 9012), COM17 to a silent far end, and NETWORK_PORT on loopback to a
third meter behind ser2net (empty: no ser2net here); sample files are in
WORK.

    check_varnok_win.py WINE_RUN VARNOK_EXE WORK NETWORK_PORT"""
import json
import os
import subprocess
import sys

from win_checks import check, finish

WINE_RUN, EXE, WORK, NETWORK_PORT = sys.argv[1:5]


def varnok(*args, lang="en_US.UTF-8"):
    env = dict(os.environ, WINE_RUN_TIMEOUT="60", LANG=lang, LC_ALL=lang)
    r = subprocess.run([WINE_RUN, EXE, *args], capture_output=True, env=env, timeout=90)
    # Every line is UTF-8.
    return r.returncode, r.stdout.decode("utf-8"), r.stderr.decode("utf-8")


status, out, err = varnok("ports", "--json")
report = json.loads(out)
ports = {p["port"]: p for p in report["ports"]}
check("ports: sixteen numbers", sorted(ports) == list(range(1, 17)), out)
check("ports: COM1 present and free", ports[1]["state"] == "usable", out)
check("ports: COM2 missing", ports[2]["state"] == "missing", out)
above = [p for p in report["unscanned"] if p["device"] == "COM17"]
check("ports: COM17 listed as not scanned, how to reach it and the renumbering steps",
      len(above) == 1 and "--port COM17" in above[0]["hints"][0]
      and "Device Manager" in " ".join(above[0]["hints"]), out)
check("ports: exit status 0", status == 0)
meter_log = os.path.join(WORK, "meter.log")
check("ports: no byte sent", not os.path.exists(meter_log) or " in " not in open(meter_log).read())

status, out, err = varnok("probe", "--json")
result = json.loads(out)
check("probe: finds the meter on COM1", status == 0 and result["instrument"]["port"] == 1
      and result["instrument"]["type"] == 7 and result["instrument"]["serial"] == 9012, out + err)

status, out, err = varnok("inspect", os.path.join(WORK, "table.tbl"))
check("inspect: a sound file", status == 0 and "  sound" in out, out)
status, out, err = varnok("inspect", os.path.join(WORK, "table-broken.tbl"))
check("inspect: a broken file gives status 1", status == 1 and "WRONG" in out, out)

status, out, err = varnok("load", os.path.join(WORK, "params.par"), "--json")
check("load: wrong size gives status 5", status == 5 and '"wrong_size"' in out, out + err)
status, out, err = varnok("load", os.path.join(WORK, "table.tbl"), "--port", "1", "--json",
                          "--trace", os.path.join(WORK, "trace.txt"))
check("load: the table is loaded", status == 0 and json.loads(out)["outcome"] == "done", out + err)
check("load: the status line in the window's words", "Загрузка завершена" in err, err)
with open(os.path.join(WORK, "trace.txt")) as f:
    sent = [l.split()[3] for l in f if l.split()[2:3] == [">"]]
check("load: the trace has every byte sent", len(sent) == 3 + 2 + 2 + 276, str(len(sent)))



def heard(log):
    """The bytes a meter received, as its log lists them."""
    with open(os.path.join(WORK, log)) as f:
        return [line.split()[2] for line in f if line.split()[1:2] == ["in"]]


# A port past the window's sixteen, by its name.
status, out, err = varnok("probe", "--port", "com20", "--json")
result = json.loads(out)
check("probe --port COM20: that port alone, named as given, no number",
      status == 0 and [(p["port"], p["device"]) for p in result["ports"]] == [(None, "COM20")]
      and result["instrument"]["device"] == "COM20", out + err)
status, out, err = varnok("load", os.path.join(WORK, "table.tbl"), "--port", "COM20", "--json")
check("load --port COM20: loaded", status == 0 and json.loads(out)["outcome"] == "done", out + err)
status, out, err = varnok("probe", "--port", "COM0", "--json")
check("probe --port COM0: a usage error", status == 2 and '"usage"' in out, out + err)

# A meter behind ser2net, through Winsock: the same bytes as on COM20.
if NETWORK_PORT:
    url = f"rfc2217://127.0.0.1:{NETWORK_PORT}"
    status, out, err = varnok("probe", "--port", url, "--json")
    check("probe through ser2net: found, the port named as given",
          status == 0 and json.loads(out)["instrument"]["device"] == url, out + err)
    status, out, err = varnok("load", os.path.join(WORK, "table.tbl"), "--port", url, "--json")
    check("load through ser2net: loaded", status == 0 and json.loads(out)["outcome"] == "done",
          out + err)
    check("load through ser2net: the meter heard what the meter on COM20 heard",
          len(heard("network.log")) > 276 and heard("network.log") == heard("com20.log"), "")
else:
    print("SKIP: no ser2net here")

status, out, err = varnok("probe", lang="ru_RU.UTF-8")
check("Russian lines in a Russian locale", "Прибор на порту 1 (COM1)" in out, out)

finish()
