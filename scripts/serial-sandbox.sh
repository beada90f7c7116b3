#!/usr/bin/env bash
# Runs a command in a private mount namespace whose /dev holds no serial
# device of this machine: only the basic devices, the pseudo-terminals, and
# the scanned names given with --link, which lead to chosen terminals
# (usually flowmeter-sim's). Nothing is left behind in the real /dev.
# The lock folders (/run/lock, and /var/lock where it is a folder of its
# own) are fresh and empty too, so the programs' UUCP lock files never meet
# those of this machine.
#
#   serial-sandbox.sh [--link ttyUSB0=/dev/pts/5]... -- COMMAND [ARG]...
#
# Needs root (or a user allowed to make mount namespaces). Exits with 77 when
# no namespace can be had, so callers can skip.
set -euo pipefail

links=()
while [ $# -gt 0 ]; do
    case "$1" in
        --link) links+=("$2"); shift 2 ;;
        --) shift; break ;;
        *) echo "usage: $0 [--link NAME=TARGET]... -- COMMAND [ARG]..." >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "$0: no command" >&2; exit 2; }

if [ "${SERIAL_SANDBOX_INSIDE:-}" != 1 ]; then
    if ! unshare -m true 2>/dev/null; then
        echo "$0: cannot make a private mount namespace here (needs root)" >&2
        exit 77
    fi
    args=()
    for l in "${links[@]}"; do args+=(--link "$l"); done
    SERIAL_SANDBOX_INSIDE=1 exec unshare -m --propagation private "$0" "${args[@]}" -- "$@"
fi

# Inside the namespace: build a new /dev on a tmpfs and put it in place.
stage=$(mktemp -d /tmp/serial-sandbox.XXXXXX)
mount -t tmpfs -o mode=755 tmpfs "$stage"
for n in null zero full random urandom tty; do
    touch "$stage/$n"
    mount --bind "/dev/$n" "$stage/$n"
done
mkdir "$stage/pts" "$stage/shm"
mount --bind /dev/pts "$stage/pts"
mount --bind /dev/shm "$stage/shm"
ln -s pts/ptmx "$stage/ptmx"
ln -s /proc/self/fd "$stage/fd"
for l in "${links[@]}"; do
    name=${l%%=*}
    target=$(readlink -f "${l#*=}")
    case $name in
        /* | *..*) echo "$0: $name: a name inside /dev, please" >&2; exit 2 ;;
    esac
    mkdir -p "$(dirname "$stage/$name")"
    ln -s "$target" "$stage/$name"
done
mount --move "$stage" /dev
rmdir "$stage" 2>/dev/null || true
for folder in /run/lock /var/lock; do
    if [ -d "$folder" ] && [ ! -L "$folder" ]; then
        mount -t tmpfs -o mode=1777 tmpfs "$folder"
    fi
done
exec "$@"
