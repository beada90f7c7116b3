"""Child processes of one end-to-end run, all in one process group.

The driver makes itself a child subreaper, so helpers that their own parents
leave behind (services started by the buses) come back to it and are reaped
here instead of piling up as zombies. `stop_all` ends the whole group: the
program, the simulated meters, the buses, the window manager and the X server.
"""
import ctypes
import os
import signal
import subprocess
import time

PR_SET_CHILD_SUBREAPER = 36
_START = time.monotonic()


def note(text):
    """A line of the run's progress, with the seconds since its start."""
    print(f"[{time.monotonic() - _START:6.2f}] {text}", flush=True)


class SkipTest(Exception):
    """The machine cannot run this test (no namespace, no X server...)."""


class TestFailure(Exception):
    """What the program showed or did differs from what a user expects."""


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def wait_until(condition, timeout, what, interval=0.05):
    """Polls condition() until it returns something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TestFailure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def read_first_line(fd, processes, name, what, timeout=15):
    """The first line that the process NAME of PROCESSES writes to the pipe
    FD (a display number, a bus address); fails when the process dies or
    after TIMEOUT seconds."""
    data = b""
    deadline = time.monotonic() + timeout
    os.set_blocking(fd, False)
    with os.fdopen(fd, "rb", buffering=0) as pipe:
        while b"\n" not in data:
            processes.check_alive(name)
            if time.monotonic() > deadline:
                raise TestFailure(f"no {what} after {timeout:g} s")
            try:
                chunk = pipe.read()
            except BlockingIOError:
                chunk = None
            if chunk:
                data += chunk
            else:
                time.sleep(0.02)
    return data.split(b"\n")[0].decode().strip()


class ProcessGroup:
    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.pgid = None
        self.children = {}

    def start(self, name, argv, env, cwd=None, pass_fds=()):
        """Starts argv with stdout and stderr in LOG_DIR/NAME.log."""
        log = open(os.path.join(self.log_dir, name + ".log"), "wb")
        proc = subprocess.Popen(
            argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=log,
            stderr=subprocess.STDOUT, pass_fds=pass_fds,
            process_group=0 if self.pgid is None else self.pgid)
        log.close()
        if self.pgid is None:
            self.pgid = proc.pid
        self.children[name] = proc
        note(f"started {name} (pid {proc.pid})")
        return proc

    def log_path(self, name):
        return os.path.join(self.log_dir, name + ".log")

    def check_alive(self, *names):
        for name in names:
            rc = self.children[name].poll()
            if rc is not None:
                raise TestFailure(f"{name} ended early with status {rc}; see {self.log_path(name)}")

    def stop(self, name, timeout=5):
        """Ends one child with SIGTERM (SIGKILL if it does not go) and reaps it."""
        proc = self.children.get(name)
        if proc is None or proc.poll() is not None:
            return
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()

    def stop_all(self):
        if self.pgid is None:
            return
        note("stopping all")
        # The program first, so that it closes its port while the meters
        # still listen; then everything else at once.
        self.stop("program")
        self._signal_group(signal.SIGTERM)
        self._reap_until(time.monotonic() + 5)
        # Whatever is left, in the group or handed to this driver as orphans
        # (helpers that the buses started), is killed by its own id.
        self._signal_group(signal.SIGKILL)
        for pid in own_children():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self._reap_until(time.monotonic() + 5)
        note("stopped")

    def _reap_until(self, deadline):
        while self._reap() and time.monotonic() < deadline:
            time.sleep(0.05)

    def _signal_group(self, sig):
        try:
            os.killpg(self.pgid, sig)
        except ProcessLookupError:
            pass

    def _reap(self):
        """Reaps finished children; True while any child is left."""
        for proc in self.children.values():
            proc.poll()
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return False
            if pid == 0:
                return True


def own_children():
    """Ids of the processes whose parent is this driver."""
    me = os.getpid()
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces.
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[1]) == me and fields[0] != "Z":
            pids.append(int(entry))
    return pids
