#!/usr/bin/env python3
"""A private PostgreSQL server for one test: Debian's server binaries, a
fresh cluster in a folder of its own, a private socket folder and a free
loopback port, stopped by the PID in its postmaster.pid (never by name).
A Python test imports it:

    import private_postgres
    server = private_postgres.start(templates="build/postgres-templates")
    try:
        private_postgres.psql(server, "CREATE ROLE bench LOGIN PASSWORD 'x'")
        uri = server.uri("bench", "postgres")     # TCP, scram-sha-256
    finally:
        private_postgres.stop(server)

Any other program runs `private_postgres.py serve`, as the C++ tests do
(tests/support/PrivatePostgres.h): it prints the server as one line of JSON,
keeps it while its standard input stays open, and stops it once that
closes, so a test that dies cannot leave its server behind.

The server refuses to run as root: as root, every server command runs as
the `postgres` user in a folder that user owns. The superuser `postgres`
logs in over the private socket without a password; every role logs in over
127.0.0.1 with its password (scram-sha-256), as benches do. A folder of
templates (the build's, say) keeps a fresh cluster per server version:
later servers start from a copy of it instead of running initdb, a few
seconds less each.

Command line:
    private_postgres.py serve [--parent DIR] [--templates DIR]
    private_postgres.py start [--parent DIR] [--templates DIR]   prints the server as JSON
    private_postgres.py stop BASE
    private_postgres.py psql BASE [--db NAME] SQL                 prints the rows
Exit status 77 when no PostgreSQL server is installed.
"""

import argparse
import dataclasses
import glob
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SUPERUSER = "postgres"
SERVER_USER = "postgres"
UNAVAILABLE_STATUS = 77
# Loose bounds: a busy machine starts and stops a server slowly.
START_WAIT_S = 120
STOP_WAIT_S = 60
PORT_ATTEMPTS = 8
PG_HBA = (
    "local all all trust\n"
    "host all all 127.0.0.1/32 scram-sha-256\n"
)


class Unavailable(Exception):
    """No PostgreSQL server binaries on this machine."""


@dataclasses.dataclass
class Server:
    base: str        # the folder of everything below; removed by stop()
    data: str        # the cluster
    socket_dir: str  # the private socket folder
    port: int        # on 127.0.0.1 and in the socket's name
    pid: int         # the postmaster

    def conninfo(self, db="postgres"):
        """The superuser over the private socket (no password)."""
        return f"host={self.socket_dir} port={self.port} user={SUPERUSER} dbname={db}"

    def uri(self, user, db):
        """A role over the loopback port; the password comes from PGPASSFILE
        or the caller's own."""
        return f"postgresql://{user}@127.0.0.1:{self.port}/{db}"


def bin_dir():
    """The server's programs: $VARNOK_PG_BINDIR, or the newest installed."""
    wanted = os.environ.get("VARNOK_PG_BINDIR")
    candidates = [wanted] if wanted else glob.glob("/usr/lib/postgresql/*/bin")

    def major(path):
        name = os.path.basename(os.path.dirname(path))
        return int(name) if name.isdigit() else 0

    for path in sorted(candidates, key=major, reverse=True):
        if all(os.access(os.path.join(path, p), os.X_OK) for p in ("initdb", "pg_ctl")):
            return path
    raise Unavailable("no PostgreSQL server installed (Debian package postgresql)")


def _as_server_user():
    return ["runuser", "-u", SERVER_USER, "--"] if os.geteuid() == 0 else []


def _run(args, cwd):
    return subprocess.run(_as_server_user() + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True)


def free_port():
    """A loopback port nobody holds now (the server may still lose it to
    someone else before it binds: start() then tries another)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _tail(path, lines=15):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def _give_to_server_user(path):
    if os.geteuid() != 0:
        return
    entry = pwd.getpwnam(SERVER_USER)
    os.chown(path, entry.pw_uid, entry.pw_gid)
    for folder, dirs, files in os.walk(path):
        for name in dirs + files:
            os.chown(os.path.join(folder, name), entry.pw_uid, entry.pw_gid,
                     follow_symlinks=False)


def _make_cluster(bindir, base, data, templates):
    """A fresh cluster in data: a copy of the template of this server
    version, or made by initdb (and then kept as the template)."""
    template = None
    if templates:
        template = os.path.join(templates, "cluster-" + os.path.basename(os.path.dirname(bindir)))
        if os.path.isfile(os.path.join(template, "PG_VERSION")):
            shutil.copytree(template, data, symlinks=True)
            _give_to_server_user(data)
            return
    init = _run([os.path.join(bindir, "initdb"), "-D", data, "-U", SUPERUSER, "-A", "trust",
                 "-E", "UTF8", "--no-locale", "--no-sync"], base)
    if init.returncode != 0:
        raise RuntimeError(f"initdb failed: {init.stdout}{init.stderr}")
    if template:
        # Copied aside and renamed into place: a test that starts at the
        # same moment finds a whole template or none.
        os.makedirs(templates, exist_ok=True)
        scratch = tempfile.mkdtemp(prefix="making-", dir=templates)
        shutil.copytree(data, os.path.join(scratch, "data"), symlinks=True)
        try:
            os.rename(os.path.join(scratch, "data"), template)
        except OSError:
            pass  # another test made it first
        shutil.rmtree(scratch, ignore_errors=True)


def start(parent=None, templates=None):
    """Makes a cluster and starts it on a free port; returns the Server.
    templates: a folder where a fresh cluster is kept for the next start."""
    bindir = bin_dir()
    base = tempfile.mkdtemp(prefix="varnok-pg-", dir=parent)
    try:
        os.chmod(base, 0o755)
        _give_to_server_user(base)
        data = os.path.join(base, "data")
        socket_dir = os.path.join(base, "socket")
        log = os.path.join(base, "server.log")
        os.mkdir(socket_dir, 0o755)
        _give_to_server_user(socket_dir)
        _make_cluster(bindir, base, data, templates)
        with open(os.path.join(data, "pg_hba.conf"), "w", encoding="ascii") as f:
            f.write(PG_HBA)
        for _ in range(PORT_ATTEMPTS):
            port = free_port()
            options = (f"-p {port} -k {socket_dir} -c listen_addresses=127.0.0.1"
                       " -c fsync=off -c full_page_writes=off")
            started = _run([os.path.join(bindir, "pg_ctl"), "-D", data, "-w",
                            "-t", str(START_WAIT_S), "-l", log, "-o", options, "start"], base)
            if started.returncode == 0:
                break
            if "could not bind" not in _tail(log, 50) and "already in use" not in _tail(log, 50):
                raise RuntimeError(f"the server did not start: {started.stderr}\n{_tail(log)}")
        else:
            raise RuntimeError(f"no free port after {PORT_ATTEMPTS} attempts:\n{_tail(log)}")
        server = Server(base=base, data=data, socket_dir=socket_dir, port=port,
                        pid=_postmaster_pid(data))
    except BaseException:
        stop(base)
        raise
    return server


def _postmaster_pid(data):
    try:
        with open(os.path.join(data, "postmaster.pid"), encoding="ascii") as f:
            return int(f.readline().strip())
    except (OSError, ValueError):
        return 0


def _alive(pid):
    """Whether the process runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _is_our_postmaster(pid, data):
    """The PID still belongs to the server of this cluster (not to a process
    that got the number later)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            args = f.read().split(b"\0")
    except OSError:
        return False
    return os.fsencode(data) in args


def _halt(data, wait_s=STOP_WAIT_S):
    """Stops the cluster's server (fast shutdown, then harder if it
    lingers) and waits until it has gone."""
    pid = _postmaster_pid(data)
    if pid and _is_our_postmaster(pid, data):
        for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGKILL):
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + wait_s
            while _alive(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            if not _alive(pid):
                break


def stop(server, wait_s=STOP_WAIT_S):
    """Stops the server, waits until it has gone and removes its folder.
    Safe to call twice."""
    base = server.base if isinstance(server, Server) else server
    _halt(os.path.join(base, "data"), wait_s)
    shutil.rmtree(base, ignore_errors=True)


def pause(server):
    """Stops the server and keeps its cluster, as a server that goes down
    does; resume() starts it again."""
    _halt(server.data)


def resume(server):
    """Starts a paused server again on its own port and socket."""
    options = (f"-p {server.port} -k {server.socket_dir} -c listen_addresses=127.0.0.1"
               " -c fsync=off -c full_page_writes=off")
    started = _run([os.path.join(bin_dir(), "pg_ctl"), "-D", server.data, "-w",
                    "-t", str(START_WAIT_S), "-l", os.path.join(server.base, "server.log"),
                    "-o", options, "start"], server.base)
    if started.returncode != 0:
        raise RuntimeError(f"the server did not start again: {started.stderr}\n"
                           f"{_tail(os.path.join(server.base, 'server.log'))}")
    server.pid = _postmaster_pid(server.data)


def psql(server, sql, db="postgres"):
    """Runs SQL as the superuser over the private socket; returns the rows
    (unaligned, '|' between fields). Raises CalledProcessError on an error."""
    psql_program = os.path.join(bin_dir(), "psql")
    if not os.access(psql_program, os.X_OK):
        psql_program = "psql"
    done = subprocess.run([psql_program, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1",
                           "-d", server.conninfo(db), "-c", sql],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True)
    return done.stdout


def load(base):
    """The Server of a running cluster's folder."""
    with open(os.path.join(base, "server.json"), encoding="utf-8") as f:
        return Server(**json.load(f))


def _save(server):
    text = json.dumps(dataclasses.asdict(server))
    with open(os.path.join(server.base, "server.json"), "w", encoding="utf-8") as f:
        f.write(text)
    return text


def _stop_on_signal(number, frame):
    raise SystemExit(128 + number)


def serve(parent=None, templates=None):
    """Starts a server, prints it as JSON and keeps it until standard input
    closes (or SIGTERM, SIGINT, SIGHUP come); then stops it."""
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, _stop_on_signal)
    server = start(parent, templates)
    try:
        print(json.dumps(dataclasses.asdict(server)), flush=True)
        while sys.stdin.buffer.read(4096):
            pass
    finally:
        stop(server)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    for command in ("serve", "start"):
        p = sub.add_parser(command)
        p.add_argument("--parent")
        p.add_argument("--templates")
    p = sub.add_parser("stop")
    p.add_argument("base")
    p = sub.add_parser("psql")
    p.add_argument("base")
    p.add_argument("--db", default="postgres")
    p.add_argument("sql")
    args = parser.parse_args()
    try:
        if args.command == "serve":
            serve(args.parent, args.templates)
        elif args.command == "start":
            print(_save(start(args.parent, args.templates)), flush=True)
        elif args.command == "stop":
            stop(args.base)
        else:
            sys.stdout.write(psql(load(args.base), args.sql, args.db))
    except Unavailable as e:
        print(f"skipped: {e}", file=sys.stderr)
        return UNAVAILABLE_STATUS
    except subprocess.CalledProcessError as e:
        print(e.stderr, file=sys.stderr, end="")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
