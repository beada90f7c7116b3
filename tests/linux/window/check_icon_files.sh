#!/usr/bin/env bash
# The icon files kept in src/linux/window/icons (the pictures compiled into the
# window and the desktop theme's icons) are what draw_icons.py draws now: a
# drawing changed without running the script again fails here.
#   check_icon_files.sh ICONS_DIR
set -euo pipefail
icons=$1
drawn=$(mktemp -d)
trap 'rm -rf "$drawn"' EXIT
python3 -B "$icons/draw_icons.py" "$drawn"
diff -r "$drawn/hicolor" "$icons/hicolor"
diff "$drawn/WindowIconPictures.h" "$icons/WindowIconPictures.h"
echo "the icon files match their drawings"
