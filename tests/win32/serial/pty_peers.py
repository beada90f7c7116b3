#!/usr/bin/env python3
"""The far ends of the Win32 port layer's tests: one pseudo-terminal per
role (tests/support/far_end_roles.py: echo, silent, hangup, stuck), played
on its master side. Prints "ROLE PATH" for each, then a line "ready", and
serves until its standard input closes or it is terminated.

The slave sides are left exactly as a new terminal starts (echo, canonical
input and XON/XOFF on): the port layer must make the line transparent.
"""
import os
import pty
import select
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import far_end_roles  # noqa: E402


def main():
    roles = sys.argv[1:] or list(far_end_roles.ROLES)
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

    watched = [m for m, r in masters.items() if far_end_roles.reads(r)] + [sys.stdin.fileno()]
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
            if not data:
                continue
            reply, hang_up = far_end_roles.answer(masters[fd], data)
            if hang_up:
                watched.remove(fd)
                os.close(fd)
                continue
            far_end_roles.write_all(fd, reply)


if __name__ == "__main__":
    main()
