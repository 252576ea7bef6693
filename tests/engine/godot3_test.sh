#!/bin/bash
# The Godot 3 resource that export writes, loaded by Debian's godot3 under a virtual display:
# every frame of every animation, as Godot draws it, is the frame's cell of the sheet where the
# JSON data puts it, for the sheet's own layout, a wrapped one and a trimmed, packed, padded and
# extruded one. Slow (Godot imports the sheet first): run by make engine-test.
#   tests/engine/godot3_test.sh KOVALIN_SHEET ANIMATION
set -euo pipefail
sheet_tool=$1
animation=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v godot3 >/dev/null || { echo "godot3 is not installed (apt-get install godot3)"; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed (apt-get install xvfb)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
n=0
for layout in "" "--columns 4 --max-size 4096" "--trim --sheet-type packed --padding 1 --extrude 1"; do
  n=$((n + 1))
  project="$work/project-$n"
  mkdir -p "$project"
  printf 'config_version=4\n\n[application]\n\nconfig/name="kovalin-check"\n' >"$project/project.godot"
  cp "$here/godot3_check.gd" "$project/"
  # shellcheck disable=SC2086 # the layout's options are words
  "$sheet_tool" export "$animation" "$project/sheet.png" --format godot3 $layout
  # shellcheck disable=SC2086
  "$sheet_tool" export "$animation" "$project/sheet.png" --data "$project/data.json" $layout --force
  echo "layout: ${layout:-as the grid}"
  # The editor imports the PNG, as a project's first opening does.
  HOME="$work" timeout 300 xvfb-run -a godot3 --path "$project" --editor --quit >"$work/import.log" 2>&1 || true
  if ! HOME="$work" SPEED=25.0 timeout 300 xvfb-run -a godot3 --path "$project" --script godot3_check.gd 2>"$work/errors.log" |
      grep '^godot3:'; then
    status=1
  fi
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
done
exit $status
