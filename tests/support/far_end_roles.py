"""The far end of a serial line in the port tests of both systems, played on
the master side of a pseudo-terminal: tests/vm/far_end.py serves the line of
a guest that runs the Linux kernel's real drivers, and
tests/win32/serial/pty_peers.py the COM ports that wine maps to
pseudo-terminals.

Roles:
  echo     sends back every byte it receives
  silent   takes every byte, sends nothing
  hangup   echoes until it receives 0xEE, then closes its side for good
  stuck    never reads: the terminal's buffers fill, and writes stop
"""

import os
import select
import termios
import time

ROLES = ("echo", "silent", "hangup", "stuck")
HANGUP_TRIGGER = 0xEE


def reads(role):
    """Whether a far end of this role takes what arrives."""
    return role != "stuck"


def answer(role, data):
    """What a far end of this role does with bytes it received: the bytes it
    sends back, and whether it then hangs up."""
    if role == "hangup" and HANGUP_TRIGGER in data:
        return b"", True
    if role in ("echo", "hangup"):
        return data, False
    return b"", False


def write_all(fd, data, limit=2.0):
    """Writes all of data to a descriptor that may be non-blocking, for at
    most limit seconds (a line that takes nothing more drops the rest); a
    descriptor that has gone away ends it."""
    deadline = time.monotonic() + limit
    while data and time.monotonic() < deadline:
        try:
            n = os.write(fd, data)
            data = data[n:]
        except BlockingIOError:
            select.select([], [fd], [], 0.01)
        except OSError:
            return


def make_raw(fd):
    """Fully transparent: no input or output processing, no echo, 8 bits."""
    a = termios.tcgetattr(fd)
    a[0] = 0  # iflag
    a[1] = 0  # oflag: no OPOST (tty.setraw would leave ONLCR on)
    a[2] = (a[2] & ~(termios.CSIZE | termios.PARENB)) | termios.CS8 | termios.CREAD | termios.CLOCAL
    a[3] = 0  # lflag
    a[6][termios.VMIN] = 1
    a[6][termios.VTIME] = 0
    termios.tcsetattr(fd, termios.TCSANOW, a)
