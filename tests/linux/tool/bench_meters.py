"""A bench of simulated meters for the tests of varnok batch: one
flowmeter-sim serving a meter per scanned port name, each with its own
identity and faults, a folder of load files made for them, and readers of
each meter's log and of the images it received."""
import hashlib
import os
import shutil
import signal
import socket
import subprocess
import time

# The sixteen scanned names in port-number order (ports 1 to 16).
SCANNED_NAMES = ([f"ttyUSB{i}" for i in range(8)] + [f"ttyACM{i}" for i in range(4)]
                 + [f"ttyS{i}" for i in range(4)])


def wait_until(condition, what, limit=30, interval=0.02):
    """Waits for a state, never for a moment; the limit is generous so that
    a busy machine never fails a test."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what}")
        time.sleep(interval)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


class Meter:
    """One meter of the bench: port number, identity, faults, and the file
    made for it (kind "table", "param" or None for no file)."""

    def __init__(self, port, type_, version, serial, *, file="table", faults=(),
                 expect="loaded", protocol="p2p"):
        self.port = port
        self.protocol = protocol
        self.type = type_
        self.version = version
        self.serial = serial  # 8 hexadecimal digits, s0..s3
        self.file = file
        self.faults = tuple(faults)  # flowmeter-sim options of the meter, "key=value"
        self.expect = expect  # "loaded", "failed" or "skipped"
        self.file_name = None  # in the folder, once written

    @property
    def name(self):
        """The scanned name of its port; a meter on a port beyond the
        sixteen (behind a network serial server) is named after its number."""
        if self.port <= len(SCANNED_NAMES):
            return SCANNED_NAMES[self.port - 1]
        return f"port{self.port}"

    @property
    def serial_number(self):
        """The serial number as the program reads it: four decimal digits in
        the low halves of the serial bytes; type 8 reads the first two bytes
        as a number."""
        s = bytes.fromhex(self.serial)
        if self.type == 8:
            return s[0] + 256 * s[1]
        return int("".join(str(b & 0x0F) for b in s))

    def identity(self):
        return [f"type={self.type}", f"version={self.version}", f"serial={self.serial}",
                f"protocol={self.protocol}"]


def standard_bench():
    """Sixteen meters: table meters of every kind (full images and the
    260-byte image of an old type 1), a parameter meter among them, and three
    faulty ones: a wrong final answer, a line that hangs up in the middle of
    the table, a meter with no file in the folder."""
    def serial(port):
        return "3130%02x%02x" % (0x30 + port // 10, 0x30 + port % 10)

    return [
        Meter(1, 7, 41, serial(1)),
        Meter(2, 7, 41, serial(2)),
        Meter(3, 2, 50, serial(3)),
        Meter(4, 1, 41, serial(4)),  # takes the shortened 260-byte image
        Meter(5, 1, 80, serial(5)),
        Meter(6, 5, 40, serial(6), file="param", protocol="net"),
        Meter(7, 8, 41, serial(7)),
        Meter(8, 9, 41, serial(8)),
        Meter(9, 7, 80, serial(9)),
        Meter(10, 7, 41, serial(10), faults=["final-reply=3F"], expect="failed"),
        Meter(11, 7, 41, serial(11), faults=["hangup-after=100"], expect="failed"),
        Meter(12, 7, 41, serial(12), file=None, expect="skipped"),
        Meter(13, 7, 41, serial(13)),
        Meter(14, 7, 41, serial(14)),
        Meter(15, 2, 41, serial(15)),
        Meter(16, 7, 41, serial(16)),
    ]


def make_folder(folder, meters, samples_program, extra_broken=True):
    """Writes each meter's file into folder (named after its port and serial
    number) and, with extra_broken, one table whose check code is wrong.
    Returns {file name: bytes}."""
    os.makedirs(folder, exist_ok=True)
    made = {}
    scratch = folder + ".samples"
    for m in meters:
        if m.file is None:
            continue
        out = os.path.join(scratch, str(m.port))
        identity = [part for o in m.identity() for part in ("--" + o).split("=", 1)]
        subprocess.run([samples_program, out, *identity], check=True, stdout=subprocess.DEVNULL)
        source = "table.tbl" if m.file == "table" else "params.par"
        m.file_name = f"meter-{m.port:02d}-{m.serial_number}." + source.split(".")[1]
        shutil.copy(os.path.join(out, source), os.path.join(folder, m.file_name))
        if extra_broken and m.port == 1:
            shutil.copy(os.path.join(out, "table-broken.tbl"),
                        os.path.join(folder, "broken.tbl"))
    shutil.rmtree(scratch)
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            made[name] = f.read()
    return made


class Bench:
    """One flowmeter-sim playing the meters, each on its own
    pseudo-terminal, with a link, a log and an image log per meter under
    folder/tag-NAME."""

    def __init__(self, sim_program, folder, tag, meters, pace=0, with_faults=True):
        self.folder = folder
        self.tag = tag
        self.meters = meters
        args = [sim_program, "--pace", str(pace)]
        for m in meters:
            options = m.identity() + [f"link={self.link(m)}", f"log={self.log(m)}",
                                      f"images={self.images_path(m)}"]
            if with_faults:
                options += list(m.faults)
            args += ["--meter", ",".join(options)]
        self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: self.process.poll() is not None
                   or all(os.path.islink(self.link(m)) for m in meters),
                   "the bench's terminals")
        assert self.process.poll() is None, "flowmeter-sim ended at once"
        # The terminals, as the sandbox's names lead to them.
        self.terminals = {m.port: os.path.realpath(self.link(m)) for m in meters}

    def link(self, m):
        return os.path.join(self.folder, f"{self.tag}-{m.name}")

    def log(self, m):
        return os.path.join(self.folder, f"{self.tag}-{m.name}.log")

    def images_path(self, m):
        return os.path.join(self.folder, f"{self.tag}-{m.name}.img")

    def links(self):
        """The sandbox's /dev names, each leading to its meter's terminal."""
        return {m.name: self.link(m) for m in self.meters}

    def entries(self, m):
        """The log as (kind, value) pairs: ("in", byte), ("out", byte),
        ("image", "table-276 check-codes ok"), ("closed", "") ..."""
        if not os.path.exists(self.log(m)):
            return []
        result = []
        with open(self.log(m)) as f:
            for line in f:
                parts = line.split(maxsplit=2)
                if len(parts) < 2 or not line.endswith("\n"):
                    continue
                rest = parts[2].strip() if len(parts) > 2 else ""
                result.append((parts[1], int(rest, 16) if parts[1] in ("in", "out") else rest))
        return result

    def received(self, m):
        """Every byte the meter received, in order."""
        return bytes(v for k, v in self.entries(m) if k == "in")

    def images(self, m):
        """The images the meter received: (kind, check codes ok, bytes)."""
        if not os.path.exists(self.images_path(m)):
            return []
        result = []
        with open(self.images_path(m)) as f:
            for line in f:
                if line.endswith("\n"):
                    kind, ok, data = line.split()
                    result.append((kind, ok == "ok", bytes.fromhex(data)))
        return result

    def data_started(self, m):
        """The meter has answered a start request with 0x55 and taken data
        bytes since."""
        entries = self.entries(m)
        for i in range(len(entries) - 1, -1, -1):
            if entries[i] == ("out", 0x55):
                return any(k == "in" for k, _ in entries[i + 1:])
        return False

    def stop(self):
        stop_process(self.process)


def stop_process(process):
    """Ends a process this module started, by its PID: SIGTERM, then SIGKILL
    if it has not ended 10 s later."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def free_tcp_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Something listens on loopback at port, as the kernel's table of TCP
    sockets shows it (read, not tried: a connection to ser2net would open
    the terminal behind it)."""
    wanted = f"0100007F:{port:04X}"
    with open("/proc/net/tcp") as f:
        return any(fields[1] == wanted and fields[3] == "0A"  # LISTEN
                   for fields in (line.split() for line in f.readlines()[1:]))


class Ser2net:
    """ser2net (Debian's network serial server) on loopback only, serving
    terminals by RFC 2217, one TCP port each, passing bytes on as they come
    (no character delay); its configuration written to config; started and
    stopped by its PID."""

    def __init__(self, config, terminals):
        self.ports = []
        with open(config, "w") as f:
            for i, terminal in enumerate(terminals):
                port = free_tcp_port()
                self.ports.append(port)
                f.write(f"connection: &meter{i}\n"
                        f"  accepter: telnet(rfc2217),tcp,127.0.0.1,{port}\n"
                        f"  connector: serialdev,{os.path.realpath(terminal)},9600n82,local\n"
                        "  options:\n    chardelay: false\n")
        self.process = subprocess.Popen(
            ["ser2net", "-n", "-c", config, "-P", config + ".pid"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for port in self.ports:
                wait_until(lambda: self.process.poll() is not None or listening(port),
                           f"ser2net on {port}")
                assert self.process.poll() is None, "ser2net ended at once"
        except AssertionError:
            self.stop()
            raise

    def urls(self):
        """The terminals' addresses as varnok takes them, in their order."""
        return [f"rfc2217://127.0.0.1:{port}" for port in self.ports]

    def stop(self):
        stop_process(self.process)
