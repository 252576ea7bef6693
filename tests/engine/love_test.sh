#!/bin/bash
# The README's LÖVE lines run in Debian's love under a virtual display: every quad of the
# sample's sheet, drawn as a game draws it, is the frame's cell of the PNG. Run by make engine-test.
#   tests/engine/love_test.sh KOVALIN_SHEET SAMPLE
set -euo pipefail
sheet_tool=$1
sample=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v love >/dev/null || { echo "love is not installed (apt-get install love)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/love/main.lua" "$here/love/conf.lua" "$work/"
"$sheet_tool" export "$sample" "$work/walk.png"
HOME="$work" timeout 120 xvfb-run -a love "$work" 2>"$work/errors.log" | grep '^love:'
status=${PIPESTATUS[0]}
[ "$status" -eq 0 ] || cat "$work/errors.log"
exit "$status"
