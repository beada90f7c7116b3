"""The far end of the guest's serial line, on this machine.

QEMU gets the slave of a pseudo-terminal pair made here; the master stays
here. Because QEMU applies every line setting the guest programs (UART or
USB adapter) to that slave, the master sees them: the far end checks the
speed and stop bits under which each byte from the guest arrived.

What the far end does is asked for by the test inside the guest, through
request files in a shared folder (see requests()):
  echo                    send every byte back
  meter OPTION...         flowmeter-sim with these options (on a terminal of
                          its own; bytes are passed between it and the line)
  idle                    take the guest's bytes, send nothing
  settings                answer with what the line carried (see below)
  unplug-on-hangup on|off when the simulator vanishes, pull the USB adapter
                          out of the guest (QEMU's device_del)
  unplug                  pull the USB adapter out now
  replug                  put the adapter back (device_add), if it is out
Each request gets an answer file: "ok ..." or "error ...".
"""

import errno
import os
import select
import signal
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from far_end_roles import answer, make_raw, write_all  # noqa: E402

# The far end's modes that are roles of far_end_roles (a meter is played by
# flowmeter-sim).
ROLE_OF_MODE = {"echo": "echo", "idle": "silent"}


SPEEDS = {getattr(termios, n): int(n[1:]) for n in dir(termios)
          if n.startswith("B") and n[1:].isdigit()}


class FarEnd:
    def __init__(self, out, sim_program, log):
        self.out = out
        self.ctl = os.path.join(out, "ctl")
        os.makedirs(self.ctl, exist_ok=True)
        self.sim_program = sim_program
        self.log = log
        self.master, self.slave = os.openpty()
        make_raw(self.master)
        make_raw(self.slave)
        os.set_blocking(self.master, False)
        self.slave_path = os.ttyname(self.slave)
        self.mode = "idle"
        self.sim = None
        self.sim_fd = -1
        self.unplug_on_hangup = False
        self.qmp = None  # set by the harness for a guest with a USB adapter
        self.under = {}  # (speed, stop bits) -> bytes from the guest under them
        self.next_request = 1
        self.stopping = False
        self.failure = None
        self.thread = threading.Thread(target=self._run, daemon=True)

    def start(self):
        """Starts serving the line; a second call (the guest booted again)
        changes nothing."""
        if not self.thread.is_alive():
            self.thread.start()

    def stop(self):
        self.stopping = True
        self.thread.join(10)
        self._stop_sim()
        os.close(self.master)
        os.close(self.slave)

    # --- the line -------------------------------------------------------
    def _settings(self):
        a = termios.tcgetattr(self.master)
        return SPEEDS.get(a[5], a[5]), 2 if a[2] & termios.CSTOPB else 1

    def _from_guest(self, data):
        key = self._settings()
        self.under[key] = self.under.get(key, 0) + len(data)
        if self.mode == "meter":
            if self.sim_fd >= 0:
                write_all(self.sim_fd, data)
            return
        reply, _ = answer(ROLE_OF_MODE[self.mode], data)
        write_all(self.master, reply)

    def _run(self):
        try:
            while not self.stopping:
                fds = [self.master] + ([self.sim_fd] if self.sim_fd >= 0 else [])
                ready, _, _ = select.select(fds, [], [], 0.005)
                if self.master in ready:
                    try:
                        data = os.read(self.master, 4096)
                        if data:
                            self._from_guest(data)
                    except BlockingIOError:
                        pass
                    except OSError as e:
                        if e.errno != errno.EIO:
                            raise
                        time.sleep(0.01)  # QEMU has not opened the slave yet
                if self.sim_fd >= 0 and self.sim_fd in ready:
                    self._from_sim()
                self._requests()
        except Exception as e:  # the run fails with it
            self.failure = f"far end: {e!r}"
            self.log(self.failure)

    # --- the simulated meter --------------------------------------------
    def _start_sim(self, options):
        self._stop_sim()
        self.sim = subprocess.Popen(
            [self.sim_program] + options + ["--log", os.path.join(self.out, "meter.log")],
            stdout=subprocess.PIPE, text=True)
        path = self.sim.stdout.readline().strip()
        if not path:
            raise RuntimeError("flowmeter-sim printed no terminal path")
        self.sim_fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        make_raw(self.sim_fd)

    def _from_sim(self):
        try:
            data = os.read(self.sim_fd, 4096)
        except BlockingIOError:
            return
        except OSError:
            data = b""
        if data:
            write_all(self.master, data)
            return
        # The simulator vanished (it closed its terminal).
        self.log("far end: the simulator hung up")
        self._stop_sim()
        if self.unplug_on_hangup and self.qmp is not None:
            self.qmp.unplug()
            self.log("far end: adapter pulled out")

    def _stop_sim(self):
        if self.sim_fd >= 0:
            os.close(self.sim_fd)
            self.sim_fd = -1
        if self.sim is not None:
            if self.sim.poll() is None:
                self.sim.send_signal(signal.SIGTERM)
            try:
                self.sim.wait(5)
            except subprocess.TimeoutExpired:
                self.sim.kill()
                self.sim.wait()
            self.sim.stdout.close()
            self.sim = None

    # --- requests from the guest -----------------------------------------
    def _requests(self):
        path = os.path.join(self.ctl, f"req-{self.next_request}")
        if not os.path.exists(path):
            return
        words = open(path).read().split()
        try:
            answer = "ok " + self._handle(words)
        except Exception as e:
            answer = f"error {e}"
        self.log(f"far end: {' '.join(words)} -> {answer}")
        tmp = os.path.join(self.ctl, f"ack-{self.next_request}.tmp")
        with open(tmp, "w") as f:
            f.write(answer + "\n")
        os.rename(tmp, os.path.join(self.ctl, f"ack-{self.next_request}"))
        self.next_request += 1

    def _handle(self, words):
        what, args = words[0], words[1:]
        if what in ("echo", "idle"):
            self._stop_sim()
            self.mode = what
            return what
        if what == "meter":
            self._start_sim(args)
            self.mode = "meter"
            return "meter"
        if what == "settings":
            seen = " ".join(f"{speed}/{stop}:{n}" for (speed, stop), n in sorted(self.under.items()))
            speed, stop = self._settings()
            return f"now {speed}/{stop} under {seen}"
        if what == "unplug-on-hangup":
            self.unplug_on_hangup = args == ["on"]
            return what
        if what == "unplug":
            if self.qmp is None:
                raise RuntimeError("no adapter to pull out")
            self.qmp.unplug()
            return "unplugged"
        if what == "replug":
            if self.qmp is None:
                raise RuntimeError("no adapter to plug in")
            return "replugged" if self.qmp.replug() else "was in"
        raise RuntimeError(f"unknown request {what}")
