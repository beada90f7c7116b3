"""Inside the FTDI guest of vm_run.py: `varnok ports` reads the real sysfs
and shows the adapter behind /dev/ttyUSB0 with its vendor and product ID and
its driver (as JSON and as text), the console as the console and a built-in
name without a UART as such. Then, on the adapter's name: a UUCP lock file
of a running program makes ports, probe and load pass it by; once that
program has ended, a table load through the real driver holds its own lock
file while it runs, and removes it at the end.

    ports_in_guest.py VARNOK MAKE_SAMPLE_FILES

Exit status 0 passed, 1 failed.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guest_requests import ask_far_end  # noqa: E402

LOCKS = "/run/lock"
TABLE_METER = ["--type", "7", "--version", "41", "--serial", "39303132"]

# What QEMU's usb-serial device is and what the guest's kernel binds to it.
FTDI = {"vendor_id": "0403", "product_id": "6001", "driver": "ftdi_sio"}


def main():
    # The loads keep their records in a journal of the guest's own.
    os.environ["XDG_DATA_HOME"] = tempfile.mkdtemp(prefix="varnok-guest-data-")
    run = subprocess.run([sys.argv[1], "ports", "--json"], capture_output=True, text=True,
                         timeout=60)
    print(run.stdout, run.stderr, sep="\n")
    report = json.loads(run.stdout)
    # Keyed by the name in /dev, however the report writes the device.
    ports = {"/dev/" + os.path.basename(p["device"]): p
             for p in report["ports"] + report["unscanned"]}
    failures = []
    adapter = ports.get("/dev/ttyUSB0", {})
    usb = adapter.get("adapter") or {}
    for key, want in FTDI.items():
        if usb.get(key) != want:
            failures.append(f"/dev/ttyUSB0: {key} is {usb.get(key)!r}, expected {want!r}")
    if adapter.get("state") != "usable":
        failures.append(f"/dev/ttyUSB0 is {adapter.get('state')!r}, expected 'usable'")
    for device, state in (("/dev/ttyS0", "console"), ("/dev/ttyS2", "no_hardware"),
                          ("/dev/ttyUSB1", "missing")):
        got = ports.get(device, {}).get("state")
        if got != state:
            failures.append(f"{device} is {got!r}, expected {state!r}")
    # The same as a person reads it.
    text = subprocess.run([sys.argv[1], "ports"], capture_output=True, text=True,
                          timeout=60).stdout
    print(text)
    for word in ("ttyUSB0", f"{FTDI['vendor_id']}:{FTDI['product_id']}", FTDI["driver"]):
        if word not in text:
            failures.append(f"the report as text does not show {word}")
    failures += lock_files(sys.argv[1], sys.argv[2])
    for failure in failures:
        print("varnok: FAILED: " + failure)
    return 1 if failures else 0


def lock_files(varnok, samples):
    failures = []
    os.makedirs(LOCKS, exist_ok=True)
    os.chmod(LOCKS, 0o1777)
    lock = os.path.join(LOCKS, "LCK..ttyUSB0")
    ask_far_end("meter " + " ".join(TABLE_METER + ["--final-delay-ms", "500"]))
    subprocess.run([samples, "/tmp/samples", *TABLE_METER], check=True,
                   stdout=subprocess.DEVNULL)
    table = "/tmp/samples/table.tbl"

    # A terminal program holds the adapter by its lock file.
    other = subprocess.Popen(["sleep", "120"])
    with open(lock, "w") as f:
        f.write("%10d\n" % other.pid)
    report = json.loads(subprocess.run([varnok, "ports", "--json"], capture_output=True,
                                       text=True, timeout=60).stdout)
    port = report["ports"][0]
    holder = port["holders"][0] if port["holders"] else {}
    if (port["state"], holder.get("how"), holder.get("pid")) != ("held", "lock_file", other.pid):
        failures.append(f"ports with a lock file on ttyUSB0: {port}")
    run = subprocess.run([varnok, "load", table, "--port", "1", "--yes", "--json"],
                         capture_output=True, text=True, timeout=60)
    print(run.stdout, run.stderr, sep="\n")
    result = json.loads(run.stdout)
    holders = [p.get("holder") for p in result["ports"]]
    if run.returncode != 3 or not holders or holders[0]["pid"] != other.pid:
        failures.append(f"load with a lock file on ttyUSB0: status {run.returncode}, {holders}")
    other.kill()
    other.wait()

    # Its program gone, the lock is stale: the load takes the port, and
    # holds its own lock file until it ends.
    load = subprocess.Popen([varnok, "load", table, "--port", "1", "--yes"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    own = "%10d\n" % load.pid
    seen = False
    while load.poll() is None and not seen:
        try:
            with open(lock) as f:
                seen = f.read() == own
        except OSError:
            pass
        time.sleep(0.005)
    out = load.communicate(timeout=60)[0]
    print(out)
    if load.returncode != 0:
        failures.append(f"load through the real driver: status {load.returncode}")
    if not seen:
        failures.append("the load's own lock file was never seen while it ran")
    if os.path.exists(lock):
        failures.append("the lock file is left after the load")
    return failures


if __name__ == "__main__":
    sys.exit(main())
