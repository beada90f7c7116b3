#!/bin/sh
# Runs one end-to-end scenario with Debian's own Python, which has the AT-SPI
# bindings (python3-pyatspi); the python3 first on PATH may be another one.
# Exits 77 (skipped) when they are missing. The bindings are only looked
# for here: loaded before the test's own buses exist, they would look for a
# desktop bus of their own.
if ! /usr/bin/python3 -c 'import importlib.util as u, sys; sys.exit(u.find_spec("pyatspi") is None)' 2>/dev/null; then
    echo "skipped: /usr/bin/python3 has no pyatspi (install python3-pyatspi)"
    exit 77
fi
# -B: no bytecode caches in the source folder.
exec /usr/bin/python3 -B "$(dirname "$0")/e2e_main.py" "$@"
