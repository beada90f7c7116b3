#!/usr/bin/env python3
"""The real varnok program against flowmeter-sim on pseudo-terminals, in a
private mount namespace whose /dev holds only the names a test puts there
(scripts/serial-sandbox.sh). sysfs, the udev rules and the group database
are staged from fixture trees mounted over the real ones inside that
namespace only.

    check_varnok.py VARNOK FLOWMETER_SIM MAKE_SAMPLE_FILES SANDBOX EIO_SHIM

EIO_SHIM is a library for LD_PRELOAD that makes every read of the file
named in VARNOK_TEST_EIO_FILE fail with EIO.

Exits 77 (skipped) when no private mount namespace can be had."""
import atexit
import json
import os
import pty
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from bench_meters import Ser2net, free_tcp_port

VARNOK, SIM, SAMPLES, SANDBOX, EIO_SHIM = sys.argv[1:6]
LIMIT = 60  # seconds for any one program run; runs end far sooner
# The journal of records of every run lives here, never in the user's own.
DATA_HOME = tempfile.mkdtemp(prefix="varnok-e2e-data-")
atexit.register(shutil.rmtree, DATA_HOME, True)


def wait_until(condition, what, limit=10):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(0.02)


class Scratch:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="varnok-e2e-")
        os.chmod(self.dir, 0o755)
        self.children = []

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def meter(self, name, *options):
        """A flowmeter-sim; returns the name of the link to its terminal."""
        link = self.path(name)
        log = self.path(name + ".log")
        p = subprocess.Popen([SIM, *options, "--link", link, "--log", log],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.children.append(p)
        wait_until(lambda: os.path.islink(link) or p.poll() is not None, f"{name}'s terminal")
        assert p.poll() is None, f"{name} ended at once"
        return link

    def holder(self, device):
        """A process that holds device open; returns it."""
        with open(device, "rb", buffering=0) as f:
            p = subprocess.Popen(["sleep", "120"], stdin=f)
        self.children.append(p)
        return p

    def named_process(self, name):
        """A harmless process whose command name is name."""
        program = self.path(name)
        shutil.copy("/bin/sleep", program)
        p = subprocess.Popen([program, "120"])
        self.children.append(p)
        def named():
            with open(f"/proc/{p.pid}/comm") as f:
                return f.read().strip() == name
        wait_until(named, name)
        return p

    def samples(self, *options):
        folder = self.path("samples")
        subprocess.run([SAMPLES, folder, *options], check=True, stdout=subprocess.DEVNULL)
        return folder

    def bench_folder(self, *serials):
        """A folder for batch: a table file for each serial number (hex),
        named after it."""
        folder = self.path("bench")
        os.makedirs(folder)
        for serial in serials:
            made = self.samples("--serial", serial)
            shutil.copy(os.path.join(made, "table.tbl"), os.path.join(folder, serial + ".tbl"))
            shutil.rmtree(made)
        return folder

    def close(self):
        for p in self.children:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in self.children:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def terminal_numbers(path):
    st = os.stat(path)
    return os.major(st.st_rdev), os.minor(st.st_rdev)


def program_env(**more):
    """The environment every varnok of these tests runs in: its journal of
    records in DATA_HOME."""
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
            "XDG_DATA_HOME": DATA_HOME, **more}


def run(links, args, setup="", user=None, env=None, stdin=subprocess.DEVNULL):
    """Runs varnok in the sandbox with /dev names leading to links; setup is
    shell run first inside the namespace (mounts over fixture trees)."""
    command = [SANDBOX]
    for name, target in links.items():
        command += ["--link", f"{name}={target}"]
    run_as = ""
    if user:
        run_as = f"setpriv --reuid={user} --regid=nogroup --clear-groups "
    script = f'{setup}\nexec {run_as}"$@"'
    command += ["--", "bash", "-c", script, "varnok", VARNOK, *args]
    full_env = program_env(**(env or {}))
    result = subprocess.run(command, stdin=stdin, capture_output=True, env=full_env,
                            timeout=LIMIT)
    if result.returncode == 77:
        raise unittest.SkipTest("no private mount namespace here")
    # The standard output must be UTF-8 whatever the names hold; human lines
    # on the standard error carry names as they are.
    result.stdout = result.stdout.decode("utf-8")
    result.stderr = result.stderr.decode("utf-8", "replace")
    return result


class Ports(unittest.TestCase):
    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)

    def fixture_sys(self, console, no_hardware, adapter):
        """A /sys/class/tty: the console on one name, a built-in name with
        no chip behind it, and a USB adapter (CH340) on another."""
        tty = self.s.path("sys", "class", "tty")
        os.makedirs(os.path.join(tty, "console"))
        with open(os.path.join(tty, "console", "active"), "w") as f:
            f.write(console[0] + "\n")
        os.makedirs(os.path.join(tty, console[0]))
        with open(os.path.join(tty, console[0], "dev"), "w") as f:
            f.write("%d:%d\n" % terminal_numbers(console[1]))
        os.makedirs(os.path.join(tty, no_hardware))
        with open(os.path.join(tty, no_hardware, "type"), "w") as f:
            f.write("0\n")
        usb = self.s.path("sys", "devices", "usb1", "1-1")
        interface = os.path.join(usb, "1-1:1.0")
        os.makedirs(interface)
        for name, value in [("idVendor", "1a86"), ("idProduct", "7523"),
                            ("manufacturer", "QinHeng"), ("product", "USB Serial"),
                            ("serial", "A5X9")]:
            with open(os.path.join(usb, name), "w") as f:
                f.write(value + "\n")
        driver = self.s.path("sys", "bus", "usb-serial", "drivers", "ch341-uart")
        os.makedirs(driver)
        os.symlink(driver, os.path.join(interface, "driver"))
        os.makedirs(os.path.join(tty, adapter))
        os.symlink(interface, os.path.join(tty, adapter, "device"))
        rules = self.s.path("rules")
        os.makedirs(rules)
        with open(os.path.join(rules, "85-brltty.rules"), "w") as f:
            f.write('# Braille displays\n'
                    'ENV{PRODUCT}=="1a86/7523/*", ENV{BRLTTY_BRAILLE_DRIVER}="bm", '
                    'GOTO="brltty_usb_run"\n')
        return (f"mount --bind {self.s.path('sys', 'class', 'tty')} /sys/class/tty\n"
                f"mount --bind {rules} /usr/lib/udev/rules.d\n")

    def test_each_state_of_a_port_and_no_byte_sent(self):
        meter = self.s.meter("meter")
        console = self.s.meter("console-stand-in")
        empty = self.s.meter("empty-name")
        adapter = self.s.meter("adapter")
        busy = self.s.meter("busy")
        holder = self.s.holder(os.path.realpath(busy))
        brltty = self.s.named_process("brltty")
        modem = self.s.named_process("ModemManager")
        locked = self.s.meter("locked")
        stale = self.s.meter("stale")
        gone = subprocess.Popen(["true"])
        gone.wait()
        locks = self.s.path("locks")
        os.makedirs(locks)
        with open(os.path.join(locks, "LCK..ttyUSB4"), "w") as f:
            f.write("%10d\n" % holder.pid)
        with open(os.path.join(locks, "LCK..ttyUSB5"), "w") as f:
            f.write("%10d\n" % gone.pid)
        setup = self.fixture_sys(("ttyS0", console), "ttyS1", "ttyUSB9")
        setup += f"mount --bind {locks} /run/lock\n"
        links = {"ttyUSB0": meter, "ttyUSB3": busy, "ttyUSB4": locked, "ttyUSB5": stale,
                 "ttyS0": console, "ttyS1": empty, "ttyUSB9": adapter}
        r = run(links, ["ports", "--json"], setup)
        self.assertEqual(r.returncode, 0, r.stderr)
        report = json.loads(r.stdout)
        ports = {p["port"]: p for p in report["ports"]}
        self.assertEqual(len(ports), 16)
        self.assertEqual(ports[1]["state"], "usable")
        self.assertEqual(ports[1]["device"], "/dev/ttyUSB0")
        self.assertEqual(ports[2]["state"], "missing")
        self.assertEqual(ports[4]["state"], "held")
        self.assertEqual(holders_of(ports[4], self), [holder_json(holder.pid, "sleep", "open")])
        self.assertEqual(ports[5]["state"], "held")  # by its UUCP lock file
        self.assertEqual(holders_of(ports[5], self),
                         [holder_json(holder.pid, "sleep", "lock_file", "/run/lock/LCK..ttyUSB4")])
        self.assertEqual(ports[6]["state"], "usable")
        self.assertIn("stale lock file /run/lock/LCK..ttyUSB5", " ".join(ports[6]["hints"]))
        self.assertEqual(ports[13]["state"], "console")
        self.assertEqual(ports[14]["state"], "no_hardware")
        [unscanned] = report["unscanned"]
        self.assertEqual(unscanned["device"], "/dev/ttyUSB9")
        self.assertEqual(unscanned["adapter"], {"vendor_id": "1a86", "product_id": "7523",
                                                "manufacturer": "QinHeng", "product": "USB Serial",
                                                "serial": "A5X9", "driver": "ch341-uart",
                                                "friendly_name": "", "hardware_id": "",
                                                "kernel_device": ""})
        hints = " ".join(unscanned["hints"])
        self.assertIn("ttyUSB0 to ttyUSB7", hints)
        self.assertIn("85-brltty.rules (line 2)", hints)
        self.assertTrue(report["brltty_running"])
        self.assertTrue(report["modemmanager_running"])
        # ports opens nothing: the meter heard no byte.
        with open(self.s.path("meter.log")) as f:
            self.assertNotIn(" in ", f.read())
        del brltty, modem

        # The same in words, and in Russian when the locale is.
        r = run(links, ["ports"], setup)
        self.assertIn(f"sleep (PID {holder.pid})", r.stdout)
        self.assertIn("the system console: never opened", r.stdout)
        self.assertIn("USB 1a86:7523 QinHeng USB Serial, driver ch341-uart", r.stdout)
        r = run(links, ["ports"], setup, env={"LANG": "ru_RU.UTF-8"})
        self.assertIn("системная консоль", r.stdout)

    def test_probe_finds_the_meter_only_when_asked(self):
        meter = self.s.meter("meter")
        r = run({"ttyUSB5": meter}, ["ports", "--probe"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("port  6 (/dev/ttyUSB5), probe 1: found", r.stdout)
        self.assertIn("type 7, version 41", r.stdout)
        # With --json the probe joins the port's report; its lines go to
        # the standard error.
        r = run({"ttyUSB5": meter}, ["ports", "--probe", "--json"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        ports = {p["port"]: p for p in json.loads(r.stdout)["ports"]}
        self.assertEqual(ports[6]["probe"]["instrument"]["type"], 7)
        self.assertEqual(ports[6]["probe"]["outcome"], "connected")
        self.assertNotIn("probe", ports[1])
        self.assertIn("probe 1: found", r.stderr)

    def test_a_terminal_of_another_devpts_instance_is_no_holder(self):
        """A container or a private namespace has pseudo-terminals of its
        own with the same numbers as ours: a process there that holds its
        pts/N does not hold the meter's pts/N. (On a busy machine, others'
        sessions hold such terminals.)"""
        meter = self.s.meter("meter")
        index = int(os.path.basename(os.path.realpath(meter)))
        holder = subprocess.Popen(
            ["unshare", "-m", "--propagation", "private", "bash", "-c",
             "mount -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts && "
             "mount --bind /dev/pts/ptmx /dev/ptmx && exec python3 -c '"
             "import os, sys, time\n"
             "held = [os.openpty() for _ in range(int(sys.argv[1]))]\n"
             "print(\"ready\", flush=True)\n"
             "time.sleep(120)' " + str(index + 1)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.s.children.append(holder)
        if holder.stdout.readline().strip() != "ready":
            self.skipTest("no devpts instance of its own here: " + holder.stderr.read())
        r = run({"ttyUSB0": meter}, ["ports", "--json"])
        port = json.loads(r.stdout)["ports"][0]
        self.assertEqual(port["state"], "usable", port)
        self.assertEqual(port["holders"], [])
        self.assertEqual(r.returncode, 0)

    def test_no_permission_names_the_group_and_the_fix(self):
        meter = self.s.meter("meter")
        major, minor = terminal_numbers(os.path.realpath(meter))
        node = (f"mknod /dev/ttyUSB2 c {major} {minor}\n"
                "chown root:dialout /dev/ttyUSB2\nchmod 660 /dev/ttyUSB2\n")
        r = run({}, ["ports", "--json"], node, user="nobody")
        port = json.loads(r.stdout)["ports"][2]
        self.assertEqual(port["state"], "no_permission", r.stdout)
        self.assertIn("owner group dialout", port["summary"])
        self.assertIn("sudo usermod -aG dialout nobody", " ".join(port["hints"]))
        self.assertEqual(r.returncode, 3)  # no scanned port is free to use

        # Listed in the group database, but not in this login's groups.
        group = self.s.path("group")
        with open("/etc/group") as src, open(group, "w") as dst:
            for line in src:
                dst.write(line.rstrip("\n") + ("nobody" if line.startswith("dialout:") else "")
                          + "\n")
        r = run({}, ["ports", "--json"], node + f"mount --bind {group} /etc/group\n",
                user="nobody")
        port = json.loads(r.stdout)["ports"][2]
        self.assertIn("log out and log in again", " ".join(port["hints"]))
        self.assertNotIn("usermod", " ".join(port["hints"]))

    def test_a_group_without_read_and_write_access_is_named_as_the_fault(self):
        """A udev rule may leave the group only reading (0640) or only
        writing (0620): joining the group would not help, so the hint says
        the group itself lacks the access and asks for no usermod."""
        meter = self.s.meter("meter")
        major, minor = terminal_numbers(os.path.realpath(meter))
        for mode in ("640", "620"):
            with self.subTest(mode=mode):
                node = (f"mknod /dev/ttyUSB2 c {major} {minor}\n"
                        f"chown root:dialout /dev/ttyUSB2\nchmod {mode} /dev/ttyUSB2\n")
                r = run({}, ["ports", "--json"], node, user="nobody")
                port = json.loads(r.stdout)["ports"][2]
                self.assertEqual(port["state"], "no_permission", r.stdout)
                self.assertIn(f"owner group dialout, mode {mode}", port["summary"])
                hints = " ".join(port["hints"])
                self.assertIn("the group dialout has no read and write access", hints)
                self.assertNotIn("usermod", hints)

    def test_the_first_names_past_the_scanned_ones_are_listed_as_unscanned(self):
        """The window scans ttyUSB0 to ttyUSB7 and ttyACM0 to ttyACM3: the
        last scanned names are ports, the next ones are unscanned."""
        meter = self.s.meter("meter")
        links = {name: meter for name in ("ttyUSB7", "ttyUSB8", "ttyACM3", "ttyACM4")}
        r = run(links, ["ports", "--json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        report = json.loads(r.stdout)
        ports = {p["port"]: p for p in report["ports"]}
        self.assertEqual(ports[8]["device"], "/dev/ttyUSB7")
        self.assertEqual(ports[8]["state"], "usable")
        self.assertEqual(ports[12]["device"], "/dev/ttyACM3")
        self.assertEqual(ports[12]["state"], "usable")
        unscanned = {u["device"]: " ".join(u["hints"]) for u in report["unscanned"]}
        self.assertEqual(sorted(unscanned), ["/dev/ttyACM4", "/dev/ttyUSB8"])
        self.assertIn("ttyUSB0 to ttyUSB7", unscanned["/dev/ttyUSB8"])
        self.assertIn("ttyACM0 to ttyACM3", unscanned["/dev/ttyACM4"])


class AnyPort(unittest.TestCase):
    """--port takes any device path, udev's stable names included, judged and
    used exactly as the window's own names are; batch --port all takes every
    serial port present."""

    BY_PATH = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.3:1.0-port0"
    BY_ID = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A5X9-if00-port0"
    CONSOLE = "/dev/serial/by-path/platform-serial8250-port0"

    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)

    def stable_links(self, console=None):
        """Shell that makes udev's links in the sandbox's /dev (relative, as
        udev makes them) and, given a terminal, a /sys/class/tty whose
        console is that terminal."""
        setup = ("mkdir -p /dev/serial/by-path /dev/serial/by-id\n"
                 f"ln -s ../../ttyUSB12 {self.BY_PATH}\n"
                 f"ln -s ../../ttyUSB13 {self.BY_ID}\n")
        if console:
            tty = self.s.path("sys-tty")
            os.makedirs(os.path.join(tty, "console"))
            os.makedirs(os.path.join(tty, "ttyS0"))
            with open(os.path.join(tty, "console", "active"), "w") as f:
                f.write("ttyS0\n")
            with open(os.path.join(tty, "ttyS0", "dev"), "w") as f:
                f.write("%d:%d\n" % terminal_numbers(console))
            setup += (f"ln -s ../../console-port {self.CONSOLE}\n"
                      f"mount --bind {tty} /sys/class/tty\n")
        return setup

    def test_each_kind_of_path_is_judged_as_a_scanned_name(self):
        meter = self.s.meter("meter")
        held = self.s.meter("held")
        holder = self.s.holder(os.path.realpath(held))
        console = self.s.meter("console")
        plain = self.s.path("plain")
        with open(plain, "w") as f:
            f.write("not a terminal\n")
        fifo = self.s.path("fifo")
        os.mkfifo(fifo)
        links = {"ttyUSB12": meter, "ttyUSB13": held, "console-port": console,
                 "plainfile": plain, "fifo0": fifo}
        setup = self.stable_links(console=os.path.realpath(console))
        cases = [
            # the path given, the exit status, the outcome of each attempt
            (self.BY_PATH, 0, "found"),
            ("/dev/ttyUSB12", 0, "found"),
            (self.BY_ID, 3, "held"),         # a link to a port another program holds
            (self.CONSOLE, 3, "held"),       # the console: never opened
            ("/dev/plainfile", 3, "not_usable"),
            ("/dev/fifo0", 3, "not_usable"),  # never waits for a writer
            ("/dev/shm", 3, "not_usable"),    # a folder
            ("/dev/ttyUSB99", 3, "missing"),
        ]
        for path, status, outcome in cases:
            with self.subTest(path=path):
                r = run(links, ["probe", "--port", path, "--json"], setup)
                self.assertEqual(r.returncode, status, r.stderr)
                result = json.loads(r.stdout)
                self.assertTrue(result["ports"], r.stdout)
                for attempt in result["ports"]:
                    # That port alone, named as given, outside the window's numbers.
                    self.assertIsNone(attempt["port"])
                    self.assertEqual(attempt["device"], path)
                    self.assertEqual(attempt["outcome"], outcome)
                if outcome == "found":
                    self.assertIsNone(result["instrument"]["port"])
                    self.assertEqual(result["instrument"]["device"], path)
                if path == self.BY_ID:
                    self.assertEqual(holders_of(result["ports"][0], self),
                                     [holder_json(holder.pid, "sleep", "open")])
        self.assertEqual(heard(self.s.path("held.log")), [])
        self.assertEqual(heard(self.s.path("console.log")), [])

    def test_a_name_that_is_no_path_is_a_usage_error(self):
        meter = self.s.meter("meter")
        r = run({"ttyUSB0": meter}, ["probe", "--port", "ttyUSB0", "--json"])
        self.assertEqual(r.returncode, 2, r.stdout)
        self.assertEqual(json.loads(r.stdout)["outcome"], "usage")
        self.assertIn("ttyUSB0", r.stderr)
        self.assertEqual(heard(self.s.path("meter.log")), [])

    def test_a_load_through_a_stable_name_sends_what_a_scanned_port_gets(self):
        by_name = self.s.meter("by-name")
        scanned = self.s.meter("scanned")
        samples = self.s.samples()
        table = os.path.join(samples, "table.tbl")
        links = {"ttyUSB12": by_name, "ttyUSB0": scanned}
        setup = self.stable_links()
        r = run(links, ["load", table, "--port", self.BY_PATH, "--yes", "--json"], setup)
        self.assertEqual(r.returncode, 0, r.stderr)
        result = json.loads(r.stdout)
        self.assertIsNone(result["record"]["port"])
        self.assertEqual(result["record"]["device"], self.BY_PATH)
        r = run(links, ["load", table, "--port", "1", "--yes", "--json"], setup)
        self.assertEqual(r.returncode, 0, r.stderr)
        sent = heard(self.s.path("by-name.log"))
        self.assertGreater(len(sent), 276)
        self.assertEqual(sent, heard(self.s.path("scanned.log")))

    def test_ports_lists_every_other_serial_port_with_its_stable_names(self):
        meter = self.s.meter("meter")
        other = self.s.meter("other")
        r = run({"ttyUSB12": meter, "ttyUSB13": other}, ["ports", "--json"], self.stable_links())
        self.assertEqual(r.returncode, 3, r.stderr)  # none of the sixteen is there
        unscanned = {u["device"]: u for u in json.loads(r.stdout)["unscanned"]}
        self.assertEqual(sorted(unscanned), ["/dev/ttyUSB12", "/dev/ttyUSB13"])
        port = unscanned["/dev/ttyUSB12"]
        self.assertIsNone(port["port"])
        self.assertEqual(port["stable_names"], [self.BY_PATH])
        self.assertEqual(unscanned["/dev/ttyUSB13"]["stable_names"], [self.BY_ID])
        self.assertIn("--port /dev/ttyUSB12", port["hints"][0])
        r = run({"ttyUSB12": meter}, ["ports"], self.stable_links())
        self.assertIn("= " + self.BY_PATH, r.stdout)
        self.assertIn("not scanned by the window; varnok reaches it with --port /dev/ttyUSB12",
                      r.stdout)

    def test_batch_takes_every_port_present_past_the_sixteen(self):
        first = self.s.meter("first", "--serial", "39303132")
        last = self.s.meter("last", "--serial", "31323334")
        folder = self.s.bench_folder("39303132", "31323334")
        links = {"ttyUSB0": first, "ttyUSB16": last}
        for n in range(1, 16):  # silent lines on the names between
            master, slave = pty.openpty()
            self.addCleanup(os.close, master)
            self.addCleanup(os.close, slave)
            links[f"ttyUSB{n}"] = os.ttyname(slave)
        r = run(links, ["batch", folder, "--port", "all", "--json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        result = json.loads(r.stdout)
        devices = {p["device"] for p in result["ports"]}
        self.assertEqual(devices, {f"/dev/ttyUSB{n}" for n in range(17)})
        rows = {m["device"]: m for m in result["meters"]}
        self.assertEqual(sorted(rows), ["/dev/ttyUSB0", "/dev/ttyUSB16"])
        self.assertEqual(rows["/dev/ttyUSB0"]["port"], 1)
        self.assertIsNone(rows["/dev/ttyUSB16"]["port"])
        for row in rows.values():
            self.assertEqual(row["outcome"], "loaded", row)
            self.assertEqual(row["sent_sha256"], row["file_sha256"])


@unittest.skipUnless(shutil.which("ser2net"), "no ser2net here")
class NetworkPort(unittest.TestCase):
    """Meters behind a network serial server (ser2net, RFC 2217): found,
    loaded with exactly a local load's bytes, a bench of them at once."""

    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)

    def ser2net(self, terminals):
        """ser2net on loopback serving the terminals, stopped at the end."""
        server = Ser2net(self.s.path(f"ser2net-{os.path.basename(terminals[0])}.yaml"), terminals)
        self.addCleanup(server.stop)
        return server

    def test_probe_and_a_table_load_send_what_a_local_port_gets(self):
        remote = self.s.meter("remote")
        local = self.s.meter("local")
        server = self.ser2net([remote])
        r = run({}, ["probe", "--port", server.urls()[0], "--json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        result = json.loads(r.stdout)
        self.assertEqual([(p["port"], p["device"], p["outcome"]) for p in result["ports"]],
                         [(None, server.urls()[0], "found")])
        self.assertEqual(result["instrument"]["serial"], 9012)
        table = self.table_with_ff()
        r = run({}, ["load", table, "--port", server.urls()[0], "--yes", "--json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        record = json.loads(r.stdout)["record"]
        self.assertIsNone(record["port"])
        self.assertEqual(record["device"], server.urls()[0])
        self.assertEqual(record["sent_sha256"], record["file_sha256"])
        # The same probe and load on a local port.
        r = run({"ttyUSB0": local}, ["probe", "--port", "1"])
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run({"ttyUSB0": local}, ["load", table, "--port", "1", "--yes", "--json"])
        self.assertEqual(r.returncode, 0, r.stderr)
        sent = heard(self.s.path("remote.log"))
        self.assertGreater(len(sent), 276)
        self.assertGreaterEqual(sent.count("FF"), 2)  # each 0xFF of the file once
        self.assertEqual(sent, heard(self.s.path("local.log")))

    def table_with_ff(self):
        """A sound table file for the simulator's meter whose bytes include
        0xFF, the byte Telnet doubles."""
        for seed in range(1, 256):
            folder = self.s.path(f"seed{seed}")
            subprocess.run([SAMPLES, folder, "--content-seed", str(seed)], check=True,
                           stdout=subprocess.DEVNULL)
            table = os.path.join(folder, "table.tbl")
            with open(table, "rb") as f:
                if f.read().count(0xFF) >= 2:
                    return table
        self.fail("no sample table holds 0xFF bytes")

    def test_parameter_loads_on_both_protocols(self):
        for protocol in ("p2p", "net"):
            with self.subTest(protocol=protocol):
                name = "param-" + protocol
                meter = self.s.meter(name, "--type", "5", "--version", "35",
                                     "--serial", "36323137", "--protocol", protocol)
                server = self.ser2net([meter])
                samples = self.s.samples("--type", "5", "--version", "35", "--serial", "36323137")
                r = run({}, ["load", os.path.join(samples, "params.par"), "--port", server.urls()[0],
                             "--yes", "--json"])
                shutil.rmtree(samples)
                self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
                self.assertEqual(json.loads(r.stdout)["instrument"]["protocol"],
                                 "network" if protocol == "net" else "point-to-point")

    def test_a_server_with_nothing_behind_it_reads_as_missing(self):
        url = f"rfc2217://127.0.0.1:{free_tcp_port()}"
        r = run({}, ["probe", "--port", url, "--json"])
        self.assertEqual(r.returncode, 3, r.stderr)
        attempt = json.loads(r.stdout)["ports"][0]
        self.assertEqual(attempt["outcome"], "missing")
        self.assertTrue(attempt["error"])
        r = run({}, ["probe", "--port", "rfc2217://127.0.0.1:99999", "--json"])
        self.assertEqual(r.returncode, 2, r.stdout)

    def test_batch_over_four_ports_of_one_server(self):
        serials = ["39303132", "31323334", "35363738", "34333231"]
        meters = [self.s.meter(f"m{i}", "--serial", serial) for i, serial in enumerate(serials)]
        server = self.ser2net(meters)
        folder = self.s.bench_folder(*serials)
        args = ["batch", folder, "--json"]
        for i in range(4):
            args += ["--port", server.urls()[i]]
        r = run({}, args)
        self.assertEqual(r.returncode, 0, r.stderr)
        result = json.loads(r.stdout)
        rows = {m["device"]: m for m in result["meters"]}
        self.assertEqual(sorted(rows), sorted(server.urls()[i] for i in range(4)))
        for i, serial in enumerate(serials):
            row = rows[server.urls()[i]]
            self.assertEqual(row["outcome"], "loaded", row)
            self.assertIsNone(row["port"])
            self.assertEqual(row["file"], serial + ".tbl")
            self.assertEqual(row["sent_sha256"], row["file_sha256"])
        self.assertEqual(len({row["batch"] for row in rows.values()}), 1)


class ProbeAndLoad(unittest.TestCase):
    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)

    def test_probe_with_trace(self):
        meter = self.s.meter("meter", "--type", "5", "--version", "35", "--serial", "36323137",
                             "--protocol", "net")
        trace = self.s.path("trace.txt")
        r = run({"ttyACM1": meter}, ["probe", "--json", "--trace", trace])
        self.assertEqual(r.returncode, 0, r.stderr)
        result = json.loads(r.stdout)
        self.assertEqual(result["instrument"]["protocol"], "network")
        self.assertEqual(result["instrument"]["serial"], 6217)
        tried = [(p["port"], p["probe"], p["outcome"]) for p in result["ports"]]
        self.assertIn((10, 1, "silent"), tried)
        self.assertEqual(tried[-1], (10, 2, "found"))
        with open(trace) as f:
            lines = f.read().splitlines()
        self.assertTrue(lines[0].startswith("# varnok trace"))
        sent = [l.split()[3] for l in lines[1:] if l.split()[1:3] == ["10", ">"]]
        self.assertEqual(sent[-5:], ["00", "01", "65", "C0", "0B"])

    def test_load_asks_on_the_terminal(self):
        meter = self.s.meter("meter", "--version", "40", "--scale", "2")
        samples = self.s.samples("--version", "40")
        master, slave = pty.openpty()
        command_links = {"ttyUSB0": meter}
        p = subprocess.Popen(
            [SANDBOX, "--link", f"ttyUSB0={meter}", "--", VARNOK, "load",
             os.path.join(samples, "table.tbl")],
            stdin=slave, stdout=slave, stderr=slave, env=program_env())
        os.close(slave)
        seen = b""
        deadline = time.monotonic() + LIMIT
        answered = False
        while p.poll() is None and time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    seen += os.read(master, 4096)
                except OSError:
                    break
            if not answered and b"[y/n]" in seen:
                os.write(master, b"y\n")
                answered = True
        p.wait(LIMIT)
        try:
            while True:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                seen += chunk
        except OSError:
            pass
        os.close(master)
        text = seen.decode("utf-8", "replace")
        self.assertEqual(p.returncode, 0, text)
        self.assertIn("Архивные значения объёма", text)
        self.assertIn("276 of 276 bytes on the line", text)
        self.assertIn("Загрузка завершена", text)
        del command_links

    def test_load_unattended_counts_as_no(self):
        meter = self.s.meter("meter", "--version", "40", "--scale", "2")
        samples = self.s.samples("--version", "40")
        r = run({"ttyUSB0": meter}, ["load", os.path.join(samples, "table.tbl"), "--json"])
        self.assertEqual(r.returncode, 6, r.stderr)
        result = json.loads(r.stdout)
        self.assertEqual(result["outcome"], "declined")
        self.assertEqual(result["questions"][0]["answer"], "no")
        r = run({"ttyUSB0": meter}, ["load", os.path.join(samples, "table.tbl"), "--yes"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("table transfer: 276 of 276 bytes on the line", r.stderr)
        with open(self.s.path("meter.log")) as f:
            self.assertIn("image", f.read())


def slave_settings(link):
    """The terminal's settings as another program sees them; the terminal is
    opened only for the moment it takes to read them."""
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)
    finally:
        os.close(fd)


def set_slave_settings(link, change):
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        attrs = termios.tcgetattr(fd)
        change(attrs)
        termios.tcsetattr(fd, termios.TCSANOW, attrs)
    finally:
        os.close(fd)


def heard(log_path):
    """The bytes a flowmeter-sim received, in order, as its log lists them
    (none while it has no log)."""
    if not os.path.exists(log_path):
        return []
    with open(log_path) as f:
        return [l.split()[2] for l in f if l.split()[1:2] == ["in"]]


def holders_of(report, test):
    """The holders of a port's report or an attempt's holder, each without its
    text after checking that the text names the program and its PID."""
    found = report["holders"] if "holders" in report else [report["holder"]]
    plain = []
    for h in found:
        h = dict(h)
        text = h.pop("text")
        if h["pid"] is not None:
            test.assertIn(f"{h['name']} (PID {h['pid']})", text)
        plain.append(h)
    return plain


def holder_json(pid, name, how, lock_file=None):
    return {"pid": pid, "name": name, "how": how, "lock_file": lock_file}


def lock_text(pid):
    return "%10d\n" % pid


class Neighbours(unittest.TestCase):
    """Other programs on the same machine: their lock files and locks are
    honoured, our own lock file is written and removed, and every port is
    left with the settings it had."""

    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)
        self.locks = self.s.path("locks")
        os.makedirs(self.locks)
        os.chmod(self.locks, 0o1777)
        self.setup = f"mount --bind {self.locks} /run/lock\n"

    def lock(self, name):
        return os.path.join(self.locks, "LCK.." + name)

    def write_lock(self, name, text):
        with open(self.lock(name), "w") as f:
            f.write(text)

    def sleeper(self):
        p = subprocess.Popen(["sleep", "120"])
        self.s.children.append(p)
        return p

    def test_batch_loads_each_meter_its_file_and_passes_a_held_port_by(self):
        first = self.s.meter("first", "--serial", "39303132")
        second = self.s.meter("second", "--serial", "31323334")
        held = self.s.meter("held", "--serial", "35363738")
        other = self.sleeper()
        self.write_lock("ttyUSB2", lock_text(other.pid))
        folder = self.s.bench_folder("39303132", "31323334", "35363738")
        report = self.s.path("record.jsonl")
        journal = {"VARNOK_JOURNAL": self.s.path("records.sqlite")}
        before = {m: slave_settings(m) for m in (first, second)}
        links = {"ttyUSB0": first, "ttyUSB1": second, "ttyUSB2": held}
        r = run(links, ["batch", folder, "--json", "--report", report], self.setup, env=journal)
        self.assertEqual(r.returncode, 0, r.stderr)
        result = json.loads(r.stdout)
        rows = {m["port"]: m for m in result["meters"]}
        self.assertEqual(sorted(rows), [1, 2])
        self.assertEqual(rows[1]["file"], "39303132.tbl")
        self.assertEqual(rows[2]["file"], "31323334.tbl")
        for row in rows.values():
            self.assertEqual(row["outcome"], "loaded", row)
            self.assertEqual(row["sent_sha256"], row["file_sha256"])
            self.assertEqual(row["batch"], rows[1]["batch"])
        tried = [p for p in result["ports"] if p["port"] == 3]
        self.assertEqual([(p["device"], p["probe"], p["outcome"]) for p in tried],
                         [("/dev/ttyUSB2", 1, "held"), ("/dev/ttyUSB2", 2, "held")])
        # The same holder as ports names, in the same shape.
        self.assertEqual(holders_of(tried[0], self),
                         [holder_json(other.pid, "sleep", "lock_file", "/run/lock/LCK..ttyUSB2")])
        self.assertEqual(heard(self.s.path("held.log")), [])
        with open(report) as f:
            self.assertEqual([json.loads(l)["port"] for l in f], [1, 2])
        # The journal holds the same two records, finished.
        r = run({}, ["records", "--json"], env=journal)
        self.assertEqual(r.returncode, 0, r.stderr)
        kept = {k["id"]: k for k in json.loads(r.stdout)["records"]}
        self.assertEqual(kept, {row["id"]: row for row in rows.values()})
        # Ports as they were found; only the other program's lock file is left.
        for m in (first, second):
            self.assertEqual(slave_settings(m), before[m])
        self.assertEqual(os.listdir(self.locks), ["LCK..ttyUSB2"])

    def test_lock_files_of_running_programs_are_passed_by(self):
        held = self.s.meter("held")
        held_by_target = self.s.meter("held-by-target")
        stale_meter = self.s.meter("stale")
        other = self.sleeper()
        gone = subprocess.Popen(["true"])
        gone.wait()
        self.write_lock("ttyUSB0", lock_text(other.pid))
        # A lock file under the name of the device that a scanned name leads to.
        pts = os.path.basename(os.path.realpath(held_by_target))
        self.write_lock(pts, "  %d  \n" % other.pid)
        self.write_lock("ttyUSB2", lock_text(gone.pid))
        before = {m: slave_settings(m) for m in (held, held_by_target)}
        links = {"ttyUSB0": held, "ttyUSB1": held_by_target, "ttyUSB2": stale_meter}
        r = run(links, ["probe", "--json"], self.setup)
        self.assertEqual(r.returncode, 0, r.stderr)
        result = json.loads(r.stdout)
        attempts = {(p["port"], p["probe"]): p for p in result["ports"]}
        first, second = attempts[(1, 1)], attempts[(2, 1)]
        self.assertEqual(first["outcome"], "held")
        self.assertEqual(first["holder"]["pid"], other.pid)
        self.assertEqual(first["holder"]["name"], "sleep")
        self.assertEqual(first["holder"]["how"], "lock_file")
        self.assertEqual(first["holder"]["lock_file"], "/run/lock/LCK..ttyUSB0")
        self.assertEqual(second["outcome"], "held")
        self.assertEqual(second["holder"]["lock_file"], f"/run/lock/LCK..{pts}")
        self.assertEqual(result["instrument"]["port"], 3)
        self.assertIn(f"held by sleep (PID {other.pid}), lock file /run/lock/LCK..ttyUSB0",
                      r.stderr)
        # Passed by: not a byte, not a setting changed; their lock files untouched.
        for m in (held, held_by_target):
            self.assertEqual(heard(self.s.path(os.path.basename(m) + ".log")), [])
            self.assertEqual(slave_settings(m), before[m])
        with open(self.lock("ttyUSB0")) as f:
            self.assertEqual(f.read(), lock_text(other.pid))
        # The stale lock was taken over for the probe and went with the close.
        self.assertFalse(os.path.exists(self.lock("ttyUSB2")))

        # A lock file without a PID stops nothing and is left as it is.
        self.write_lock("ttyUSB0", "minicom was here\n")
        r = run({"ttyUSB0": held}, ["probe", "--json"], self.setup)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(json.loads(r.stdout)["instrument"]["port"], 1)
        with open(self.lock("ttyUSB0")) as f:
            self.assertEqual(f.read(), "minicom was here\n")

    def test_ports_gives_the_same_verdict_as_the_scan(self):
        meter = self.s.meter("meter")
        other = self.sleeper()
        self.write_lock("ttyUSB0", lock_text(other.pid))
        os.mkfifo(self.lock("ttyUSB1"))
        fifo_meter = self.s.meter("fifo")
        r = run({"ttyUSB0": meter, "ttyUSB1": fifo_meter}, ["ports", "--json"], self.setup)
        ports = {p["port"]: p for p in json.loads(r.stdout)["ports"]}
        self.assertEqual(ports[1]["state"], "held")
        self.assertEqual(holders_of(ports[1], self),
                         [holder_json(other.pid, "sleep", "lock_file", "/run/lock/LCK..ttyUSB0")])
        self.assertEqual(ports[2]["state"], "held")
        self.assertEqual([h["how"] for h in ports[2]["holders"]], ["unsafe_lock_name"])
        self.assertIn("FIFO", " ".join(ports[2]["hints"]))
        self.assertEqual(r.returncode, 3)  # no scanned port is free to use
        # Neither is probed by the scan either.
        r = run({"ttyUSB0": meter, "ttyUSB1": fifo_meter}, ["probe", "--json"], self.setup)
        self.assertEqual(r.returncode, 3, r.stdout)
        self.assertEqual([p["outcome"] for p in json.loads(r.stdout)["ports"]][:2],
                         ["held", "held"])
        self.assertEqual(heard(self.s.path("meter.log")), [])
        self.assertEqual(heard(self.s.path("fifo.log")), [])

    def test_flock_of_another_users_program_is_found(self):
        meter = self.s.meter("meter")
        device = os.path.realpath(meter)
        os.chmod(device, 0o666)
        holder = subprocess.Popen(
            ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "python3", "-c",
             "import fcntl, os, sys, time\n"
             "fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)\n"
             "fcntl.flock(fd, fcntl.LOCK_EX)\nprint('locked', flush=True)\ntime.sleep(120)\n",
             device], stdout=subprocess.PIPE, text=True)
        self.s.children.append(holder)
        self.addCleanup(holder.stdout.close)
        self.assertEqual(holder.stdout.readline().strip(), "locked")
        # varnok as a third user, who cannot read the holder's /proc/PID/fd.
        r = run({"ttyUSB0": meter}, ["ports", "--json"], self.setup, user="daemon")
        port = json.loads(r.stdout)["ports"][0]
        self.assertEqual(port["state"], "held", r.stdout)
        self.assertEqual(holders_of(port, self), [holder_json(holder.pid, "python3", "proc_locks")])

    def test_unsafe_lock_names_are_never_followed(self):
        fifo_meter = self.s.meter("fifo")
        link_meter = self.s.meter("link")
        big_meter = self.s.meter("big", "--version", "40", "--scale", "2")
        samples = self.s.samples("--version", "40")
        os.mkfifo(self.lock("ttyUSB0"))
        precious = self.s.path("precious")
        with open(precious, "w") as f:
            f.write("another user's file\n")
        os.chown(precious, 65534, 65534)
        os.symlink(precious, self.lock("ttyUSB1"))
        big = b"1" * (1 << 20)
        with open(self.lock("ttyUSB2"), "wb") as f:
            f.write(big)
        links = {"ttyUSB0": fifo_meter, "ttyUSB1": link_meter, "ttyUSB2": big_meter}
        r = run(links, ["load", os.path.join(samples, "table.tbl"), "--yes", "--json"],
                self.setup)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        result = json.loads(r.stdout)
        self.assertEqual(result["outcome"], "done")
        self.assertEqual(result["instrument"]["port"], 3)
        self.assertEqual([p["outcome"] for p in result["ports"][:2]], ["held", "held"])
        self.assertIsNone(result["ports"][0]["holder"]["pid"])
        self.assertEqual(heard(self.s.path("fifo.log")), [])
        self.assertEqual(heard(self.s.path("link.log")), [])
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.lock("ttyUSB0")).st_mode))
        self.assertTrue(os.path.islink(self.lock("ttyUSB1")))
        with open(precious) as f:
            self.assertEqual(f.read(), "another user's file\n")
        self.assertEqual(os.stat(precious).st_uid, 65534)
        with open(self.lock("ttyUSB2"), "rb") as f:
            self.assertEqual(f.read(), big)
        self.assertEqual(sorted(os.listdir(self.locks)),
                         ["LCK..ttyUSB0", "LCK..ttyUSB1", "LCK..ttyUSB2"])

    def test_settings_are_put_back_after_scan_load_and_failure(self):
        silent = self.s.meter("silent", "--silent")
        meter = self.s.meter("meter", "--version", "40", "--scale", "2")
        samples = self.s.samples("--version", "40")

        def cooked(attrs):
            attrs[3] |= termios.ICANON | termios.ECHO
            attrs[2] = (attrs[2] & ~termios.CSIZE) | termios.CS7 | termios.PARENB | termios.HUPCL
            attrs[4] = attrs[5] = termios.B115200
        for m in (silent, meter):
            set_slave_settings(m, cooked)
        before = {m: slave_settings(m) for m in (silent, meter)}
        links = {"ttyUSB0": silent, "ttyUSB1": meter}
        table = os.path.join(samples, "table.tbl")
        for args, status in ((["probe"], 0), (["load", table, "--yes"], 0),
                             (["load", table, "--no"], 6)):
            r = run(links, args, self.setup)
            self.assertEqual(r.returncode, status, r.stdout + r.stderr)
            for m in (silent, meter):
                self.assertEqual(slave_settings(m), before[m], f"{args[0]}: {m}")
        self.assertIn("00", heard(self.s.path("silent.log")))  # it was probed

    def test_our_lock_file_lasts_while_the_port_is_ours(self):
        meter = self.s.meter("meter", "--version", "40", "--scale", "2")
        samples = self.s.samples("--version", "40")
        table = os.path.join(samples, "table.tbl")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, None):
            with self.subTest(signal=sig):
                before = slave_settings(meter)
                with AskingLoad(self.s, {"ttyUSB0": meter}, table, self.setup) as load:
                    load.wait_for_question()
                    with open(self.lock("ttyUSB0")) as f:
                        self.assertEqual(f.read(), lock_text(load.p.pid))
                    self.assertEqual(os.stat(self.lock("ttyUSB0")).st_mode & 0o777, 0o644)
                    # A second varnok on the same port meanwhile: held by the first.
                    r = run({"ttyUSB0": meter}, ["load", table, "--yes", "--json"], self.setup)
                    self.assertEqual(r.returncode, 3, r.stdout)
                    [attempt] = [p for p in json.loads(r.stdout)["ports"] if p["port"] == 1][:1]
                    self.assertEqual(attempt["outcome"], "held")
                    self.assertEqual(attempt["holder"]["pid"], load.p.pid)
                    self.assertEqual(attempt["holder"]["name"], "varnok")
                    if sig is None:
                        load.answer(b"y\n")
                        self.assertEqual(load.finish(), 0, load.seen)
                    else:
                        load.p.send_signal(sig)
                        self.assertEqual(load.finish(), -sig, load.seen)
                self.assertFalse(os.path.exists(self.lock("ttyUSB0")))
                self.assertEqual(slave_settings(meter), before)

    def test_a_peer_that_honours_lock_files_keeps_out_during_a_transfer(self):
        meter = self.s.meter("meter", "--final-delay-ms", "600")
        samples = self.s.samples()
        # The peer is ready before varnok starts; it tries the port from the
        # moment varnok's lock file appears.
        peer = subprocess.Popen([sys.executable, "-c", PEER, self.locks, "ttyUSB0", meter],
                                stdout=subprocess.PIPE, stdin=subprocess.PIPE, text=True)
        self.s.children.append(peer)
        self.assertEqual(peer.stdout.readline().strip(), "waiting")
        p = subprocess.Popen(
            [SANDBOX, "--link", f"ttyUSB0={meter}", "--", "bash", "-c",
             self.setup + 'exec "$@"', "varnok", VARNOK, "load",
             os.path.join(samples, "table.tbl"), "--yes"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=program_env())
        self.s.children.append(p)
        out, err = p.communicate(timeout=LIMIT)
        peer_out, _ = peer.communicate("stop\n", timeout=LIMIT)
        self.assertEqual(p.returncode, 0, out + err)
        refused = [l for l in peer_out.splitlines() if l.startswith("refused")]
        self.assertTrue(refused, peer_out)
        self.assertIn(f"refused {p.pid}", refused[0])
        with open(self.s.path("meter.log")) as f:
            lines = f.read().splitlines()
        self.assertTrue(any(" image table-276 check-codes ok" in l for l in lines), lines)
        # Up to the meter's answer no byte of the peer reached the line.
        end = next(i for i, l in enumerate(lines) if "final answer sent" in l)
        during = [l.split()[2] for l in lines[:end] if l.split()[1:2] == ["in"]]
        self.assertNotIn("41 54 5A", " ".join(during))

    def test_read_only_lock_folder_stops_no_load(self):
        meter = self.s.meter("meter")
        samples = self.s.samples()
        setup = self.setup + "mount -o remount,bind,ro /run/lock\n"
        r = run({"ttyUSB0": meter}, ["load", os.path.join(samples, "table.tbl"), "--yes"], setup)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = run({"ttyUSB0": meter}, ["ports", "--json"], setup)
        hints = " ".join(json.loads(r.stdout)["ports"][0]["hints"])
        self.assertIn("no lock file could be written in /run/lock: Read-only file system", hints)
        self.assertEqual(os.listdir(self.locks), [])


# A terminal program in the manner of minicom and cu: it honours UUCP lock
# files and nothing else (no flock). Once the port's lock file has appeared,
# each round it either finds the port's
# lock file naming a running program ("refused PID"), or takes the port:
# writes its own lock, opens the line, sends "ATZ" and lets go ("took").
PEER = r"""
import os, select, sys, time
folder, name, device = sys.argv[1:4]
lock = os.path.join(folder, "LCK.." + name)
print("waiting", flush=True)
while not os.path.exists(lock):
    time.sleep(0.002)
while not select.select([sys.stdin], [], [], 0.02)[0]:
    try:
        with open(lock) as f:
            pid = int(f.read().split()[0])
        os.kill(pid, 0)
        print("refused", pid, flush=True)
        continue
    except (OSError, ValueError, IndexError):
        pass
    try:
        fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    except OSError:
        continue
    os.write(fd, b"%10d\n" % os.getpid())
    os.close(fd)
    line = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    os.write(line, b"ATZ")
    os.close(line)
    os.unlink(lock)
    print("took", flush=True)
"""


class AskingLoad:
    """varnok load on a terminal of its own, stopping at its question."""

    def __init__(self, scratch, links, table, setup):
        command = [SANDBOX]
        for name, target in links.items():
            command += ["--link", f"{name}={target}"]
        command += ["--", "bash", "-c", setup + 'exec "$@"', "varnok", VARNOK, "load", table]
        self.master, slave = pty.openpty()
        self.p = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                                  env=program_env(), start_new_session=True)
        os.close(slave)
        scratch.children.append(self.p)
        self.seen = b""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.p.poll() is None:
            self.p.kill()
            self.p.wait()
        os.close(self.master)

    def read_some(self, timeout=0.1):
        if select.select([self.master], [], [], timeout)[0]:
            try:
                self.seen += os.read(self.master, 4096)
            except OSError:
                return False
        return True

    def wait_for_question(self):
        deadline = time.monotonic() + LIMIT
        while b"[y/n]" not in self.seen:
            self.assertion(self.p.poll() is None and time.monotonic() < deadline)
            self.read_some()

    def assertion(self, ok):
        if not ok:
            raise AssertionError("no question came: " + self.seen.decode("utf-8", "replace"))

    def answer(self, text):
        os.write(self.master, text)

    def finish(self):
        deadline = time.monotonic() + LIMIT
        while self.p.poll() is None and time.monotonic() < deadline:
            self.read_some()
        while self.read_some(0):
            if not select.select([self.master], [], [], 0)[0]:
                break
        return self.p.wait(LIMIT)


class JsonContract(unittest.TestCase):
    """With --json the standard output is exactly one JSON object, on every
    path, whatever the names hold."""

    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)

    def only_json(self, r):
        """The one object on the standard output; fails on anything else."""
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 1, r.stdout)
        return json.loads(lines[0])

    def test_every_error_path_prints_one_object(self):
        trace = self.s.path("no-folder", "trace.txt")
        samples = self.s.samples()
        cases = [
            (["load", "--json"], 2, "usage"),
            (["--json", "frobnicate"], 2, "usage"),
            (["inspect", "--json", "--port", "3", "x"], 2, "usage"),
            (["load", self.s.path("missing.tbl"), "--json"], 8, "file_error"),
            (["load", os.path.join(samples, "table.tbl"), "--json", "--trace", trace], 8,
             "trace_error"),
            (["probe", "--json", "--trace", trace], 8, "trace_error"),
            (["probe", "--json"], 3, "no_instrument"),
            (["load", os.path.join(samples, "table.tbl"), "--json"], 3, "no_instrument"),
        ]
        for args, status, outcome in cases:
            with self.subTest(args=args):
                r = run({}, args)
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                result = self.only_json(r)
                self.assertEqual(result["exit_status"], status)
                self.assertEqual(result["outcome"], outcome)
        for args in (["--version", "--json"], ["--help", "--json"], ["ports", "--json"]):
            with self.subTest(args=args):
                self.only_json(run({}, args))
        r = run({}, ["load", self.s.path("missing.tbl"), "--json"])
        result = self.only_json(r)
        self.assertEqual((result["file_error"], result["file_error_kind"], result["system_error"]),
                         ("File not found.", "not_found", 2))
        self.assertIn("File not found.", r.stderr)

    def test_names_that_are_not_utf8_or_hold_quotes_and_backslashes(self):
        samples = self.s.samples()
        with open(os.path.join(samples, "table.tbl"), "rb") as f:
            table = f.read()
        odd = os.path.join(samples.encode(), "\u0422\u0430\u0431\u043b \\ \"q\"\t.tbl".encode())
        cp1251 = os.path.join(samples.encode(), b"\xd2\xe0\xe1\xeb\xe8\xf6\xe0.tbl")
        for name in (odd, cp1251):
            with open(name, "wb") as f:
                f.write(table)
        r = run({}, [os.fsdecode(b) for b in (b"inspect", odd, cp1251, b"--json")])
        self.assertEqual(r.returncode, 0, r.stderr)
        files = self.only_json(r)["files"]
        self.assertEqual(files[0]["file"], odd.decode())
        self.assertNotIn("file_bytes", files[0])
        self.assertEqual(bytes.fromhex(files[1]["file_bytes"]), cp1251)
        self.assertIn("\ufffd", files[1]["file"])
        self.assertTrue(all(f["sound"] for f in files))
        meter = self.s.meter("meter", "--version", "40")
        r = run({"ttyUSB0": meter}, ["load", os.fsdecode(cp1251), "--json", "--no"])
        result = self.only_json(r)
        self.assertEqual(bytes.fromhex(result["file_bytes"]), cp1251)
        self.assertEqual(result["instrument"]["type"], 7)

    def test_a_read_error_is_an_io_error_with_the_systems_number(self):
        """EIO while the load file is read (a stick pulled out): "I/O error 5."
        and status 8, not the text of denied access."""
        if not os.path.exists(EIO_SHIM):
            self.skipTest("no read-error shim built")
        meter = self.s.meter("meter", "--version", "40")
        samples = self.s.samples("--version", "40")
        table = os.path.join(samples, "table.tbl")
        # A varnok built with AddressSanitizer wants its runtime loaded
        # first; the shim comes before it here, on purpose.
        env = {"LD_PRELOAD": EIO_SHIM, "VARNOK_TEST_EIO_FILE": table,
               "ASAN_OPTIONS": "verify_asan_link_order=0"}
        r = run({"ttyUSB0": meter}, ["load", table, "--json", "--yes"], env=env)
        self.assertEqual(r.returncode, 8, r.stdout + r.stderr)
        result = self.only_json(r)
        self.assertEqual((result["outcome"], result["file_error"], result["file_error_kind"],
                          result["system_error"]), ("file_error", "I/O error 5.", "io_error", 5))
        self.assertIn("I/O error 5.", r.stderr)
        r = run({"ttyUSB0": meter}, ["inspect", table], env=env)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("cannot be read: I/O error 5.", r.stdout)


def contents(path):
    """A file's bytes; None when there is none."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class Records(unittest.TestCase):
    """The journal of records with the real program: a load cut short by
    SIGKILL, loads side by side in one journal, and journals that cannot be
    used."""

    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)
        self.journal = self.s.path("journal", "records.sqlite")
        os.makedirs(os.path.dirname(self.journal))

    def records(self, *extra):
        r = run({}, ["records", "--journal", self.journal, "--json", *extra])
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout)["records"]

    def sandboxed(self, links, args, setup=""):
        """A running varnok in the sandbox: its process (the sandbox execs
        into the program itself)."""
        command = [SANDBOX]
        for name, target in links.items():
            command += ["--link", f"{name}={target}"]
        command += ["--", "bash", "-c", f'{setup}\nexec "$@"', "varnok", VARNOK, *args]
        p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=program_env())
        self.s.children.append(p)
        return p

    def test_a_load_killed_mid_transfer_leaves_one_unfinished_record(self):
        # A slow line: the table takes about ten seconds.
        meter = self.s.meter("meter", "--pace", "300")
        table = os.path.join(self.s.samples(), "table.tbl")
        p = self.sandboxed({"ttyUSB0": meter}, ["load", table, "--yes", "--journal",
                                                self.journal])
        wait_until(lambda: len(heard(self.s.path("meter.log"))) >= 60 or p.poll() is not None,
                   "the transfer under way", limit=LIMIT)
        self.assertIsNone(p.poll(), "the load ended before it could be cut short")
        p.kill()
        p.communicate()
        records = self.records()
        self.assertEqual(len(records), 1, records)
        r = records[0]
        self.assertEqual(r["outcome"], "unfinished", r)
        self.assertEqual((r["port"], r["device"], r["type"]), (1, "/dev/ttyUSB0", 7), r)
        self.assertEqual(r["file"], table)
        self.assertIsNone(r["ended"])
        self.assertIsNone(r["hash"])
        verify = run({}, ["records", "verify", "--journal", self.journal])
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)

    def test_loads_side_by_side_keep_every_record_once(self):
        meters = {f"ttyUSB{i}": self.s.meter(f"m{i}") for i in range(3)}
        table = os.path.join(self.s.samples(), "table.tbl")
        loads = [self.sandboxed(meters, ["load", table, "--yes", "--port", str(i + 1),
                                         "--journal", self.journal]) for i in range(3)]
        for p in loads:
            out, err = p.communicate(timeout=LIMIT)
            self.assertEqual(p.returncode, 0, err.decode("utf-8", "replace"))
        records = self.records()
        self.assertEqual(sorted(r["port"] for r in records), [1, 2, 3], records)
        self.assertEqual(len({r["id"] for r in records}), 3)
        self.assertTrue(all(r["outcome"] == "loaded" for r in records), records)
        verify = run({}, ["records", "verify", "--journal", self.journal, "--json"])
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)
        self.assertEqual(json.loads(verify.stdout)["stations"][0]["records"], 3)

    def test_a_journal_that_cannot_be_used_stops_the_load_before_any_byte(self):
        samples = self.s.samples()
        table = os.path.join(samples, "table.tbl")
        os.chmod(table, 0o666)
        # A journal with one record in it, for the full disk.
        first = self.s.meter("first")
        r = run({"ttyUSB0": first}, ["load", table, "--yes", "--journal", self.journal])
        self.assertEqual(r.returncode, 0, r.stderr)
        not_a_database = self.s.path("notes.txt")
        with open(not_a_database, "w") as f:
            f.write("not a database\n" * 500)
        locked = self.s.path("locked")
        os.makedirs(locked)
        os.chmod(locked, 0o755)
        cases = [
            ("a folder it may not write", os.path.join(locked, "records.sqlite"), "", "nobody"),
            ("a file that is not a database", not_a_database, "", None),
            # Every file the program writes may grow by 4 KiB at most.
            ("a full disk", self.journal, "trap '' XFSZ; ulimit -f 4", None),
        ]
        for what, journal, setup, user in cases:
            with self.subTest(what):
                before = contents(journal)
                name = "meter-" + what.replace(" ", "-")
                meter = self.s.meter(name)
                os.chmod(os.path.realpath(meter), 0o666)
                r = run({"ttyUSB0": meter}, ["load", table, "--yes", "--journal", journal],
                        setup, user=user)
                self.assertEqual(r.returncode, 11, r.stdout + r.stderr)
                self.assertIn("--no-record", r.stderr)
                self.assertEqual(heard(self.s.path(name + ".log")), [], "no byte sent")
                self.assertEqual(contents(journal), before, "the journal is left as it was")
        self.assertEqual(len(self.records()), 1)


sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import private_postgres  # noqa: E402  (the tests' own module, found beside them)


class RecordsOnAServer(unittest.TestCase):
    """Benches that share a private PostgreSQL server: two stations at once,
    a server that goes down and comes back, and a wrong password."""

    @classmethod
    def setUpClass(cls):
        try:
            cls.server = private_postgres.start()
        except private_postgres.Unavailable:
            raise unittest.SkipTest("no PostgreSQL server here")
        cls.addClassCleanup(private_postgres.stop, cls.server)
        cls.folder = tempfile.mkdtemp(prefix="varnok-e2e-pg-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        for sql in ("CREATE ROLE varnok_admin LOGIN PASSWORD 'admin-pw'",
                    "CREATE ROLE varnok_bench LOGIN PASSWORD 'bench-secret-77'",
                    "CREATE DATABASE varnok OWNER varnok_admin"):
            private_postgres.psql(cls.server, sql)
        cls.pgpass = os.path.join(cls.folder, "pgpass")
        with open(cls.pgpass, "w") as f:
            f.write(f"127.0.0.1:{cls.server.port}:varnok:varnok_admin:admin-pw\n"
                    f"127.0.0.1:{cls.server.port}:varnok:varnok_bench:bench-secret-77\n")
        os.chmod(cls.pgpass, 0o600)
        cls.admin = cls.server.uri("varnok_admin", "varnok")
        cls.bench = cls.server.uri("varnok_bench", "varnok")
        r = run({}, ["records", "init", "--server", cls.admin], env=cls.login())
        assert r.returncode == 0, r.stdout + r.stderr
        private_postgres.psql(cls.server, "GRANT SELECT, INSERT ON varnok_records TO varnok_bench;"
                              "GRANT SELECT ON varnok_schema TO varnok_bench", db="varnok")

    @classmethod
    def login(cls, **more):
        return {"PGPASSFILE": cls.pgpass, **more}

    def setUp(self):
        self.s = Scratch()
        self.addCleanup(self.s.close)
        private_postgres.psql(self.server, "SET session_replication_role = replica;"
                              "DELETE FROM varnok_records", db="varnok")

    def sync(self, journal, *extra):
        """varnok records sync of that journal to the bench's server."""
        return run({}, ["records", "sync", "--journal", journal, "--server", self.bench, *extra],
                   env=self.login())

    def on_server(self, *extra):
        r = run({}, ["records", "--server", self.bench, "--json", *extra], env=self.login())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return json.loads(r.stdout)["records"]

    def test_two_stations_load_at_once_and_each_record_arrives_once(self):
        meters = {"ttyUSB0": self.s.meter("m0"), "ttyUSB1": self.s.meter("m1")}
        table = os.path.join(self.s.samples(), "table.tbl")
        loads = []
        for i, station in enumerate(("bench-a", "bench-b")):
            command = [SANDBOX]
            for name, target in meters.items():
                command += ["--link", f"{name}={target}"]
            command += ["--", VARNOK, "load", table, "--yes", "--port", str(i + 1),
                        "--station", station, "--journal", self.s.path(station + ".sqlite"),
                        "--server", self.bench]
            loads.append(subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          env=program_env(**self.login())))
        for p in loads:
            out, err = p.communicate(timeout=LIMIT)
            self.assertEqual(p.returncode, 0, err.decode("utf-8", "replace"))
            self.assertIn("1 sent", out.decode())
        records = self.on_server()
        self.assertEqual(sorted(r["station"] for r in records), ["bench-a", "bench-b"])
        # Pushed again: nothing new arrives.
        for station in ("bench-a", "bench-b"):
            r = self.sync(self.s.path(station + ".sqlite"))
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(len(self.on_server()), 2)
        r = run({}, ["records", "verify", "--server", self.bench], env=self.login())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_a_server_that_goes_down_never_stops_a_load_and_gets_each_record_once(self):
        meter = self.s.meter("meter")
        table = os.path.join(self.s.samples(), "table.tbl")
        journal = self.s.path("records.sqlite")
        args = ["load", table, "--yes", "--journal", journal, "--server", self.bench]
        r = run({"ttyUSB0": meter}, args, env=self.login())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        private_postgres.pause(self.server)
        try:
            for _ in range(2):
                r = run({"ttyUSB0": meter}, args, env=self.login())
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("2 wait in the journal", r.stdout)
            sync = self.sync(journal)
            self.assertEqual(sync.returncode, 12, sync.stdout + sync.stderr)
        finally:
            private_postgres.resume(self.server)
        sync = self.sync(journal)
        self.assertEqual(sync.returncode, 0, sync.stdout + sync.stderr)
        self.assertIn("2 sent", sync.stdout)
        sync = self.sync(journal, "--json")
        self.assertEqual(json.loads(sync.stdout)["records"]["pending"], 0)
        on_server = self.on_server()
        self.assertEqual(len(on_server), 3)
        self.assertEqual(len({r["id"] for r in on_server}), 3)

    def test_a_batch_goes_on_while_the_server_is_down_and_its_records_wait(self):
        serials = ("39303132", "31323334")
        folder = self.s.bench_folder(*serials)
        links = {f"ttyUSB{i}": self.s.meter(f"m{i}", "--serial", serial)
                 for i, serial in enumerate(serials)}
        journal = self.s.path("records.sqlite")
        private_postgres.pause(self.server)
        try:
            r = run(links, ["batch", folder, "--yes", "--journal", journal,
                            "--server", self.bench], env=self.login())
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertIn("2 wait in the journal", r.stdout)
        finally:
            private_postgres.resume(self.server)
        sync = self.sync(journal)
        self.assertEqual(sync.returncode, 0, sync.stdout + sync.stderr)
        self.assertIn("2 sent", sync.stdout)
        on_server = self.on_server()
        self.assertEqual(sorted(r["port"] for r in on_server), [1, 2])
        self.assertEqual(len({r["batch"] for r in on_server}), 1, on_server)
        self.assertTrue(all(r["outcome"] == "loaded" for r in on_server), on_server)

    def test_a_wrong_password_is_a_clear_error_and_is_never_shown(self):
        wrong = os.path.join(self.s.dir, "wrong-pgpass")
        with open(wrong, "w") as f:
            f.write(f"127.0.0.1:{self.server.port}:varnok:varnok_bench:guess-Kq81x\n")
        os.chmod(wrong, 0o600)
        uri_with_password = self.bench.replace("varnok_bench@", "varnok_bench:typed-Zr55p@")
        self.assertNotEqual(uri_with_password, self.bench)
        for what, server, env in (("from the password file", self.bench, {"PGPASSFILE": wrong}),
                                  ("in the address", uri_with_password, {"PGPASSFILE": wrong}),
                                  ("in PGPASSWORD", self.bench, {"PGPASSWORD": "env-Pw73q",
                                                                 "PGPASSFILE": "/nonexistent"})):
            with self.subTest(what):
                r = run({}, ["records", "--server", server, "--json"], env=env)
                self.assertEqual(r.returncode, 12, r.stdout + r.stderr)
                said = r.stdout + r.stderr
                self.assertIn("password", said.lower())
                for secret in ("guess-Kq81x", "typed-Zr55p", "env-Pw73q"):
                    self.assertNotIn(secret, said)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[6:], verbosity=2)
