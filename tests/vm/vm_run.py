"""Boots one throw-away guest (Debian's kernel, a busybox initramfs, software
emulation) with a serial line whose far end is on this machine, and runs
test programs of this build inside it against the kernel's real driver.

  vm_run.py --driver uart|ftdi|acm --sim FLOWMETER_SIM --share DIR...
            --cache DIR --out DIR --time-limit S COMMAND...

Each COMMAND (one argument, a shell command line) runs in the guest in turn;
the run passes when every one exits 0, and is skipped when one exits 77 (it
prints "skipped: REASON"). In the guest the environment holds
VM_DUT (the device under test), VM_DRIVER, VM_CONSOLE (the guest's console
terminal), VM_CTL (the folder of requests to the far end), VM_DEADLINE (when
the commands must be done, in seconds since the epoch) and VM_LINE_SEEN=1
where the far end sees the guest's line settings.

The guest is handed nothing of this machine but what is named here:
read-only /usr (programs and libraries) and the shared folders (the
project's sources and build, at the same paths; one that does not exist is
left out), the run's
out folder writable, a few files of /etc copied into the out folder, and one
pseudo-terminal made here as its serial line (none for the console: QEMU
writes it to a pipe). It never sees this machine's devices. It runs under a
time limit and is ended by its process id.

Exit status: 0 passed, 1 failed, 77 skipped (no guest can run here; the
reason is printed).
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import far_end  # noqa: E402
import guest_image  # noqa: E402

_START = time.monotonic()


def note(text):
    print(f"[{time.monotonic() - _START:6.2f}] {text}", flush=True)


class Qmp:
    """QEMU's control socket: pulls the USB adapter out and puts it back."""

    def __init__(self, path):
        self.path = path
        self.sock = None
        self.buffer = b""
        self.lock = threading.Lock()
        self.plugged = True

    def connect(self, deadline):
        while True:
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(self.path)
                break
            except OSError:
                s.close()
                if time.monotonic() > deadline:
                    raise RuntimeError("QEMU's control socket did not open")
                time.sleep(0.05)
        self.sock = s
        self._message()  # the greeting
        self.execute("qmp_capabilities")

    def _message(self):
        while b"\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("QEMU closed its control socket")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def execute(self, command, arguments=None, wait_event=None):
        with self.lock:
            msg = {"execute": command}
            if arguments:
                msg["arguments"] = arguments
            self.sock.sendall(json.dumps(msg).encode() + b"\n")
            answered, event_seen = False, wait_event is None
            deadline = time.monotonic() + 10
            self.sock.settimeout(10)
            while not (answered and event_seen):
                if time.monotonic() > deadline:
                    raise RuntimeError(f"QEMU did not finish {command}")
                reply = self._message()
                if "error" in reply:
                    raise RuntimeError(f"{command}: {reply['error'].get('desc')}")
                if "return" in reply:
                    answered = True
                if reply.get("event") == wait_event:
                    event_seen = True

    def unplug(self):
        self.execute("device_del", {"id": "usbser"}, wait_event="DEVICE_DELETED")
        self.plugged = False

    def replug(self):
        """Puts the adapter back; False when it was in."""
        if self.plugged:
            return False
        self.execute("device_add", {"driver": "usb-serial", "id": "usbser", "chardev": "dut",
                                    "bus": "xhci.0"})
        self.plugged = True
        return True


def scenario(driver, dut, console, shares, out, commands, deadline_epoch):
    """The guest's /scenario.sh: loads the driver, builds a root of the
    shared folders and runs the commands in it. deadline_epoch is the time
    (seconds since the epoch, the guest's clock starts from this machine's)
    by which the commands must be done: they may wait for a state until then."""
    lines = ["R=/newroot", "fail() { echo \"GUEST-ERROR: $*\"; exit 1; }",
             "wait_for() { i=0; while [ ! -e $1 ]; do i=$((i+1)); "
             "[ $i -gt 400 ] && fail \"$1 did not appear\"; sleep 0.025; done; }"]
    if driver == "ftdi":
        lines += ["modprobe xhci_pci && modprobe ftdi_sio || fail modprobe", "wait_for /dev/ttyUSB0"]
    elif driver == "acm":
        # The gadget side (ttyGS0) is passed to and from a 16550 (ttyS1)
        # whose far end is on the host.
        raw = "raw -echo -echoe -echok -echoctl -echoke -icrnl -ixon -ixoff -opost -isig -icanon"
        lines += ["modprobe dummy_hcd && modprobe usb_f_acm && modprobe g_serial && "
                  "modprobe cdc_acm || fail modprobe",
                  "wait_for /dev/ttyACM0", "wait_for /dev/ttyGS0",
                  f"stty -F /dev/ttyGS0 {raw} min 1 time 0 || fail stty ttyGS0",
                  f"stty -F /dev/ttyS1 {raw} 9600 cs8 -cstopb -parenb min 1 time 0 || fail stty ttyS1"]
    mount9p = "mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144"
    lines += [
        "modprobe virtio_pci; modprobe 9pnet_virtio && modprobe 9p || fail modprobe 9p",
        "mkdir -p $R && mount -t tmpfs -o mode=755 tmpfs $R",
        "mkdir -p $R/usr $R/proc $R/sys $R/dev $R/tmp $R/etc $R/run $R/var/tmp",
        f"{mount9p},ro usr $R/usr || fail mount usr",
    ]
    for i, path in enumerate(shares):
        lines += [f"mkdir -p $R{path} && {mount9p},ro share{i} $R{path} || fail mount {path}"]
    lines += [
        f"mkdir -p $R{out} && {mount9p} out $R{out} || fail mount out",
        "for d in bin sbin lib lib64; do ln -s usr/$d $R/$d; done",
        f"cp -a $R{out}/etc/. $R/etc/",
        "mount -t devtmpfs devtmpfs $R/dev && mount -t proc proc $R/proc && mount -t sysfs sysfs $R/sys",
        "mkdir -p $R/dev/shm $R/var/lib/xkb && mount -t tmpfs -o mode=1777 tmpfs $R/dev/shm",
        "chmod 1777 $R/tmp $R/var/tmp",
    ]
    if driver == "acm":
        # The relay holds the UART's lock, as a program using a port does, so
        # the scan passes it by and leaves its settings alone.
        lines += ["chroot $R /usr/bin/flock /dev/ttyS1 /bin/sh -c "
                  "'cat /dev/ttyGS0 > /dev/ttyS1 & exec cat /dev/ttyS1 > /dev/ttyGS0' &"]
    lines += ["rc=0"]
    env = (f"PATH=/usr/bin:/usr/sbin HOME=/tmp GTEST_COLOR=no VM_DUT={dut} VM_DRIVER={driver} "
           f"VM_CONSOLE={console} VM_DEADLINE={deadline_epoch:.0f} "
           f"VM_CTL={out}/ctl VM_LINE_SEEN={0 if driver == 'acm' else 1}")
    for i, command in enumerate(commands):
        with open(os.path.join(out, f"command-{i}.sh"), "w") as f:
            f.write(command + "\n")
        lines += [f"echo 'GUEST-RUN: {command}'",
                  f"chroot $R /usr/bin/env -i {env} /bin/sh {out}/command-{i}.sh",
                  "r=$?; echo \"GUEST-DONE rc=$r\"; [ $r = 0 ] || rc=$r"]
    lines += ["exit $rc"]
    return "\n".join(lines) + "\n"


# How long a guest may take to start its scenario (2 to 10 s measured, on a
# busy machine too).
BOOT_LIMIT_S = 60
# What a guest needs after its commands to end and report.
GUEST_END_MARGIN_S = 15


class Guest:
    """One run of QEMU: its console read into console.log and the output,
    the far end started with it, ended by its process id."""

    def __init__(self, cmd, out, qmp_path, line):
        self.out = out
        self.qmp_path = qmp_path
        self.line = line
        self.result = {"rc": None}
        self.skip_reasons = []
        self.began = False
        self.qemu = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)

    def _read_console(self):
        with open(os.path.join(self.out, "console.log"), "ab") as log:
            for raw in iter(self.qemu.stdout.readline, b""):
                log.write(raw)
                log.flush()
                text = raw.decode(errors="replace").rstrip("\r\n")
                print(f"  guest| {text}", flush=True)
                if text.startswith("GUEST-"):
                    self.began = True
                if "skipped: " in text:
                    self.skip_reasons.append(text.split("skipped: ", 1)[1])
                if text.startswith("SCENARIO-END rc="):
                    self.result["rc"] = int(text.split("=", 1)[1])

    def run(self, deadline, boot_limit):
        reader = threading.Thread(target=self._read_console, daemon=True)
        reader.start()
        boot_deadline = time.monotonic() + boot_limit
        try:
            if self.qmp_path:
                qmp = Qmp(self.qmp_path)
                qmp.connect(deadline)
                self.line.qmp = qmp
            self.line.start()
            while self.qemu.poll() is None and time.monotonic() < deadline:
                if not self.began and time.monotonic() > boot_deadline:
                    note(f"the guest has not begun its scenario after {boot_limit} s")
                    break
                time.sleep(0.05)
            if self.qemu.poll() is None and self.began:
                note("time limit reached: ending the guest")
        finally:
            if self.qemu.poll() is None:
                self.qemu.terminate()
                try:
                    self.qemu.wait(3)
                except subprocess.TimeoutExpired:
                    self.qemu.kill()
                    self.qemu.wait()
            reader.join(5)


def copy_etc(out):
    """The guest's /etc: user names for uid 0 and 1000, the loader cache,
    and the set-up of fonts, the desktop buses, X, openbox and ImageMagick
    (for the window)."""
    etc = os.path.join(out, "etc")
    os.makedirs(etc, exist_ok=True)
    with open(os.path.join(etc, "passwd"), "w") as f:
        f.write("root:x:0:0::/tmp:/bin/sh\nuser:x:1000:1000::/tmp:/bin/sh\n")
    with open(os.path.join(etc, "group"), "w") as f:
        f.write("root:x:0:\nuser:x:1000:\n")
    with open(os.path.join(etc, "machine-id"), "w") as f:
        f.write(os.urandom(16).hex() + "\n")
    for name in ["ld.so.cache", "fonts", "dbus-1", "xdg", "X11", "ImageMagick-6",
                 "alternatives"]:
        src = os.path.join("/etc", name)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(etc, name), symlinks=True)
        elif os.path.exists(src):
            shutil.copy(src, etc)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--driver", choices=["uart", "ftdi", "acm"], required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--share", action="append", default=[])
    p.add_argument("--cache", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--time-limit", type=float, default=120)
    p.add_argument("--memory", default="256")
    p.add_argument("commands", nargs="+")
    a = p.parse_args()
    # The emulated machine meets the protocol's reply time-outs (1 s from the
    # last byte handed to its driver) only when the host gives it the
    # processor; beside the other steps' builds, checks and wine tests a
    # starved guest missed one now and then. As root, the guest, its far end
    # and QEMU (which inherit it) run ahead of them.
    if os.geteuid() == 0:
        os.nice(-5)
    deadline = time.monotonic() + a.time_limit

    try:
        kernel, base = guest_image.prepare(a.cache)
    except guest_image.NoGuest as e:
        print(f"skipped: no guest can run here: {e}")
        return 77
    note("guest image ready")

    out = os.path.abspath(a.out)
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    copy_etc(out)
    dut = {"uart": "/dev/ttyS0", "ftdi": "/dev/ttyUSB0", "acm": "/dev/ttyACM0"}[a.driver]
    initrd = os.path.join(out, "initrd.img")
    console = "ttyS1" if a.driver == "uart" else "ttyS0"
    # A folder inside another shared one comes with it.
    shares = sorted({os.path.abspath(s) for s in a.share if os.path.isdir(s)})
    shares = [s for s in shares if not any(s.startswith(t + "/") for t in shares)]
    # The commands' deadline leaves the guest time to end and report.
    deadline_epoch = time.time() + (deadline - time.monotonic()) - GUEST_END_MARGIN_S
    guest_image.initrd_with(base, scenario(a.driver, dut, console, shares, out, a.commands,
                                           deadline_epoch),
                            initrd)

    line = far_end.FarEnd(out, a.sim, note)
    sockdir = tempfile.mkdtemp(prefix="vm-qmp-")
    qmp_path = os.path.join(sockdir, "qmp.sock")
    cmd = ["qemu-system-x86_64", "-accel", "tcg", "-smp", "1", "-m", a.memory, "-nodefaults",
           "-no-user-config", "-display", "none", "-no-reboot", "-kernel", kernel,
           "-initrd", initrd, "-qmp", f"unix:{qmp_path},server=on,wait=off",
           "-chardev", f"serial,id=dut,path={line.slave_path}"]
    share = "-virtfs", "local,path={},mount_tag={},security_model=none,id={}{}"
    for path, tag, ro in ([("/usr", "usr", True), (out, "out", False)] +
                          [(s, f"share{i}", True) for i, s in enumerate(shares)]):
        cmd += [share[0], share[1].format(path, tag, tag, ",readonly=on" if ro else "")]
    if a.driver == "uart":
        cmd += ["-serial", "chardev:dut", "-serial", "stdio"]
    elif a.driver == "ftdi":
        cmd += ["-serial", "stdio", "-device", "qemu-xhci,id=xhci",
                "-device", "usb-serial,id=usbser,chardev=dut,bus=xhci.0"]
    else:
        cmd += ["-serial", "stdio", "-serial", "chardev:dut"]
    # no_timer_check: on a busy host the emulated CPU may lose the timer
    # interrupts the kernel counts at boot, which then stops with "IO-APIC +
    # timer doesn't work".
    cmd += ["-append", f"console={console} quiet panic=-1 no_timer_check"]

    # A guest that stops or hangs before its scenario begins (the emulated
    # machine, not the tests, failed) is booted once more.
    try:
        for attempt in (1, 2):
            guest = Guest(cmd, out, a.driver == "ftdi" and qmp_path, line)
            note(f"guest started (QEMU pid {guest.qemu.pid}, {a.driver}, {dut})")
            guest.run(deadline, boot_limit=BOOT_LIMIT_S)
            note(f"guest ended (QEMU exit status {guest.qemu.returncode})")
            if guest.began or attempt == 2 or time.monotonic() > deadline - BOOT_LIMIT_S:
                break
            note("the guest stopped before its scenario began: booting it once more")
    finally:
        line.stop()
        shutil.rmtree(sockdir, ignore_errors=True)
    result, skip_reasons = guest.result, guest.skip_reasons
    if line.failure:
        print(line.failure)
        return 1
    if result["rc"] is None:
        print("FAILED: the guest did not finish its scenario")
        return 1
    if result["rc"] == 77:
        print(f"skipped: {'; '.join(skip_reasons) or 'the guest cannot run these tests'}")
        return 77
    if result["rc"] != 0:
        print(f"FAILED: the guest's commands ended with status {result['rc']}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
