#!/usr/bin/env python3
"""The far ends of the Win32 port layer's tests: one pseudo-terminal per
role, played on its master side. Prints "ROLE PATH" for each, then a line
"ready", and serves until its standard input closes or it is terminated.

Roles:
  echo     sends back every byte it receives
  silent   never sends; what it receives is read and dropped
  hangup   echoes until it receives 0xEE, then closes its side for good
  stuck    never reads: the terminal's buffers fill, and writes stop

The slave sides are left exactly as a new terminal starts (echo, canonical
input and XON/XOFF on): the port layer must make the line transparent.
"""
import os
import pty
import select
import sys

HANGUP_TRIGGER = 0xEE


def main():
    roles = sys.argv[1:] or ["echo", "silent", "hangup", "stuck"]
    masters = {}
    keep = []  # slave descriptors stay open so that no hang-up shows early
    for role in roles:
        master, slave = pty.openpty()
        masters[master] = role
        keep.append(slave)
        print(role, os.ttyname(slave), flush=True)
    # A port opened by the test keeps the terminal alive; our own slave
    # descriptors must not read what the test writes, so they are only held.
    print("ready", flush=True)

    watched = [m for m, r in masters.items() if r != "stuck"] + [sys.stdin.fileno()]
    while True:
        ready, _, _ = select.select(watched, [], [])
        for fd in ready:
            if fd == sys.stdin.fileno():
                if not os.read(fd, 4096):
                    return
                continue
            try:
                data = os.read(fd, 4096)
            except OSError:
                data = b""
            role = masters[fd]
            if not data:
                continue
            if role == "silent":
                continue
            if role == "hangup" and HANGUP_TRIGGER in data:
                watched.remove(fd)
                os.close(fd)
                continue
            os.write(fd, data)


if __name__ == "__main__":
    main()
