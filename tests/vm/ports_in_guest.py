"""Inside the FTDI guest of vm_run.py: `varnok ports` reads the real sysfs
and shows the adapter behind /dev/ttyUSB0 with its vendor and product ID and
its driver (as JSON and as text), the console as the console and a built-in
name without a UART as such.

    ports_in_guest.py VARNOK

Exit status 0 passed, 1 failed.
"""
import json
import os
import subprocess
import sys

# What QEMU's usb-serial device is and what the guest's kernel binds to it.
FTDI = {"vendor_id": "0403", "product_id": "6001", "driver": "ftdi_sio"}


def main():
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
    for failure in failures:
        print("varnok ports: FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
