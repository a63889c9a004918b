#!/usr/bin/env bash
# The icons and toolbar strips (1x and 2x) in resources/app and packaging/icons
# are what the drawing program draws: redraws them into a temporary folder and compares.
# Usage: check-icons.sh DRAW_PROGRAM SOURCE_DIR
set -euo pipefail
draw=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/app" "$work/icons"
QT_QPA_PLATFORM=offscreen "$draw" "$work/app" "$work/icons"
status=0
for f in "$source"/resources/app/icon_*.png "$source"/resources/app/toolbar_*.png "$source"/packaging/icons/*.png; do
  case $f in */resources/app/*) drawn=$work/app/$(basename "$f") ;; *) drawn=$work/icons/$(basename "$f") ;; esac
  if ! cmp -s "$f" "$drawn"; then
    echo "$f differs from what the drawing program draws (redraw and commit it)"
    status=1
  fi
done
count=$(ls "$work/icons" | wc -l)
committed=$(ls "$source/packaging/icons" | wc -l)
if [ "$count" != "$committed" ]; then
  echo "the program draws $count desktop icons, $committed are committed"
  status=1
fi
exit $status
