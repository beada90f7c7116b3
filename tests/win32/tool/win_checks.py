"""The checks of the drivers that run varnok.exe under wine
(check_varnok_win.py, check_batch_win.py): each check is printed as it is
made, "ok" or "FAIL" and what it checks, and the failures are kept for the
exit status."""
import sys

failures = []


def check(what, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
        if detail:
            print(detail)


def finish():
    """Ends the driver: status 1 when any check failed."""
    sys.exit(1 if failures else 0)
