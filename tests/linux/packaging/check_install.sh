#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that a desktop finds
# the program: executable, menu entry, the icon at every common size and as
# a scalable picture in the icon theme, the manual page; and that the README
# names the menu entry as the desktop shows it.
#   check_install.sh BUILD_DIR README
set -euo pipefail
build=$1
readme=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/VarnokLoader" ] || fail "no executable bin/VarnokLoader"
desktop=$prefix/share/applications/varnokloader.desktop
[ -f "$desktop" ] || fail "no desktop entry"

# The icon: one design, as SVG and as PNG at each size desktops look for.
theme=$prefix/share/icons/hicolor
svg=$theme/scalable/apps/varnokloader.svg
[ -f "$svg" ] || fail "no scalable icon"
file "$svg" | grep -q 'SVG Scalable Vector Graphics image' || fail "the scalable icon is not SVG"
for size in 16 24 32 48 64 128 256; do
    icon=$theme/${size}x${size}/apps/varnokloader.png
    [ -f "$icon" ] || fail "no ${size}x${size} icon"
    file "$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not a ${size}x${size} PNG"
done
# The same picture at every size: scaled to 16x16, each size differs from
# the 16x16 icon by little (a different design differs by much).
if command -v compare >/dev/null; then
    convert "$theme/16x16/apps/varnokloader.png" -background white -alpha remove "$prefix/16.png"
    for size in 24 32 48 64 128 256; do
        convert "$theme/${size}x${size}/apps/varnokloader.png" -background white -alpha remove \
            -filter box -resize 16x16 "$prefix/scaled.png"
        distance=$(compare -metric RMSE "$prefix/scaled.png" "$prefix/16.png" null: 2>&1 |
                   sed -n 's/.*(\(.*\))$/\1/p') || true
        awk -v d="$distance" 'BEGIN { exit !(d != "" && d < 0.15) }' ||
            fail "the ${size}x${size} icon is another picture than the 16x16 one (RMSE $distance)"
        echo "icon ${size}x${size}: scaled to 16x16, RMSE $distance from the 16x16 icon"
    done
    rm -f "$prefix/16.png" "$prefix/scaled.png"
fi

[ -x "$prefix/bin/varnok" ] || fail "no executable bin/varnok"
for page in VarnokLoader varnok; do
    man=$prefix/share/man/man1/$page.1.gz
    [ -f "$man" ] || fail "no manual page $page(1)"
    if command -v man >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null) || true
        [ -z "$warnings" ] || fail "the manual page $page(1) has faults: $warnings"
    fi
done
zcat "$prefix/share/man/man1/VarnokLoader.1.gz" | grep -q 'varnok ports' ||
    fail "VarnokLoader(1) does not point to varnok ports"
completion=$prefix/share/bash-completion/completions/varnok
[ -f "$completion" ] || fail "no bash completion for varnok"
# The completion offers the commands, and a command's own options.
words=$(bash -c 'source "$1"; COMP_WORDS=(varnok l); COMP_CWORD=1; _varnok; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = load ] || fail "completion of 'varnok l' gives '$words'"
words=$(bash -c 'source "$1"; COMP_WORDS=(varnok load f --y); COMP_CWORD=3; _varnok; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = --yes ] || fail "completion of 'varnok load f --y' gives '$words'"
words=$(bash -c 'source "$1"; COMP_WORDS=(varnok records v); COMP_CWORD=2; _varnok; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = verify ] || fail "completion of 'varnok records v' gives '$words'"
# --port: all only for batch, rfc2217:// for every command that takes a port.
words=$(bash -c 'source "$1"; COMP_WORDS=(varnok batch d --port a); COMP_CWORD=4; _varnok; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = all ] || fail "completion of 'varnok batch d --port a' gives '$words'"
words=$(bash -c 'source "$1"; COMP_WORDS=(varnok probe --port r); COMP_CWORD=3; _varnok; echo "${COMPREPLY[*]}"' _ "$completion")
[ "$words" = rfc2217:// ] || fail "completion of 'varnok probe --port r' gives '$words'"
for doc in copyright changelog.gz RECORDS.md; do
    [ -f "$prefix/share/doc/varnokloader/$doc" ] || fail "no share/doc/varnokloader/$doc"
done

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
fi
grep -qx 'Name=Загрузка параметров расходомера' "$desktop" || fail "desktop entry lacks the Russian name"
grep -qx 'Exec=VarnokLoader' "$desktop" || fail "desktop entry does not start VarnokLoader"
grep -qx 'Icon=varnokloader' "$desktop" || fail "desktop entry names another icon"
# The README calls the menu entry by each name the desktop shows.
while IFS= read -r name; do
    grep -q "«${name}»" "$readme" || fail "the README does not name the menu entry «$name»"
done < <(sed -n 's/^Name\(\[[a-z_A-Z]*\]\)\?=//p' "$desktop")
# The README names no menu entry the desktop does not show.
menu_names=$(grep -o 'menu entry «[^»]*»' "$readme" | sed 's/.*«\(.*\)»/\1/' | sort -u)
while IFS= read -r name; do
    [ -z "$name" ] || grep -qx "Name\(\[[a-z_A-Z]*\]\)\?=$name" "$desktop" ||
        fail "the README's menu entry «$name» is not in the desktop entry"
done <<<"$menu_names"

# Nothing but the program and its files goes into the installation.
extra=$(find "$prefix" -type f | grep -v -e '/bin/VarnokLoader$' -e 'varnokloader.desktop$' \
    -e '/bin/varnok$' -e '/man/man1/varnok.1.gz$' -e '/bash-completion/completions/varnok$' \
    -e '/icons/hicolor/.*/apps/varnokloader\.\(png\|svg\)$' -e '/man/man1/VarnokLoader.1.gz$' \
    -e '/doc/varnokloader/\(copyright\|changelog.gz\|RECORDS.md\)$' || true)
[ -z "$extra" ] || fail "unexpected files installed: $extra"
echo "install layout ok"
