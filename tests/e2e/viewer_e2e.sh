#!/bin/bash
# The built viewer on a virtual X display: started on the bundled sample, it shows the sheet and
# a moving animation cell, and a click on a compass button changes the row that plays.
#   viewer_e2e.sh KOVALIN SAMPLE
# Exit 77 (skipped) when the sample or a tool is missing. KOVALIN_E2E_KEEP=1 keeps the
# screenshots in the work folder.
set -u
# shellcheck source=scripts/private-xvfb.sh
source "$(dirname "$0")/../../scripts/private-xvfb.sh"

KOVALIN=$1
SAMPLE=$2
# The sample's grid and the dialog's layout, in pixels of the client area.
CELL=64
ROWS=8
COLS=11
CELL_X=$((COLS * CELL + 20))
N_BUTTON_X=1332   # centre of "N", 881,54,14,14 dialog units
N_BUTTON_Y=99

if [ ! -f "$SAMPLE" ]; then
    echo "skipped: $SAMPLE does not exist yet"
    exit 77
fi
for tool in Xvfb xdotool import compare convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-e2e.XXXXXX")
VIEWER_PID=
cleanup() {
    [ -n "$VIEWER_PID" ] && kill "$VIEWER_PID" 2>/dev/null
    wait "$VIEWER_PID" 2>/dev/null
    stop_private_xvfb
    [ -n "${KOVALIN_E2E_KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$WORK/viewer.log" ] && sed 's/^/viewer: /' "$WORK/viewer.log"
    exit 1
}

start_private_xvfb 1600x900x24 "$WORK/xvfb.log" || fail "no virtual display could be started"

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# As on a machine with no session manager: the viewer must not complain of it.
unset XDG_RUNTIME_DIR
"$KOVALIN" "$SAMPLE" >"$WORK/viewer.log" 2>&1 &
VIEWER_PID=$!

WID=
for _ in $(seq 100); do
    WID=$(xdotool search --onlyvisible --name '^Kovalin$' 2>/dev/null | head -n 1)
    [ -n "$WID" ] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended early"
    sleep 0.1
done
[ -n "$WID" ] || fail "the viewer's window did not show"
eval "$(xdotool getwindowgeometry --shell "$WID")"
[ "$WIDTH" = 1389 ] && [ "$HEIGHT" = 642 ] || fail "window is ${WIDTH}x$HEIGHT, not 1389x642"
ORIGIN_X=$X
ORIGIN_Y=$Y
echo "window $WID at $X,$Y"

shot() {
    import -window root "$WORK/$1.png" || fail "no screenshot"
}
crop() {  # crop SHOT X Y W H OUT (client coordinates)
    convert "$WORK/$1.png" -crop "$5x$6+$((ORIGIN_X + $3))+$((ORIGIN_Y + $4))" +repage "$WORK/$2.png"
}
differing() {  # the number of pixels that differ between two crops
    compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 | cut -d' ' -f1
}
# The sheet row whose cells look most like the animation cell: the cell's white background
# becomes the dialog's, as the sheet shows its transparent pixels.
row_shown() {
    convert "$WORK/$1.png" -fill '#F0F0F0' -opaque white "$WORK/cellbg.png"
    local best_row=-1 best=999999 r c d
    for r in $(seq 0 $((ROWS - 1))); do
        for c in $(seq 0 $((COLS - 1))); do
            convert "$WORK/sheet.png" -crop "${CELL}x$CELL+$((c * CELL))+$((r * CELL))" +repage "$WORK/candidate.png"
            d=$(differing cellbg candidate)
            if [ "$d" -lt "$best" ]; then best=$d; best_row=$r; fi
        done
    done
    [ "$best" -le $((CELL * CELL / 50)) ] || { echo -1; return; }
    echo "$best_row"
}

# Let the sheet and a few ticks reach the screen.
sleep 1
shot one
sleep 0.25
shot two
crop one sheet 0 0 $((COLS * CELL)) $((ROWS * CELL))
crop two sheet2 0 0 $((COLS * CELL)) $((ROWS * CELL))
colours=$(convert "$WORK/sheet.png" -format %k info:)
[ "$colours" -ge 4 ] || fail "the sheet area holds $colours colours: no sheet painted"
[ "$(differing sheet sheet2)" = 0 ] || fail "the sheet changed between two screenshots"
crop one cell1 "$CELL_X" 0 "$CELL" "$CELL"
# A few more shots at uneven intervals, so that none is a whole cycle (440 ms) after another.
moved=no
for pause in 0.05 0.11 0.17; do
    sleep "$pause"
    shot more
    crop more cell2 "$CELL_X" 0 "$CELL" "$CELL"
    [ "$(differing cell1 cell2)" -gt 0 ] && moved=yes
done
[ "$moved" = yes ] || fail "the animation cell did not move"
row=$(row_shown cell1)
[ "$row" = 0 ] || fail "before any click the cell shows row $row, not 0 (south-west)"

xdotool mousemove --window "$WID" "$N_BUTTON_X" "$N_BUTTON_Y" click 1
sleep 0.3
shot three
crop three cell3 "$CELL_X" 0 "$CELL" "$CELL"
row=$(row_shown cell3)
[ "$row" = 5 ] || fail "after a click on N the cell shows row $row, not 5 (north)"
kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended"
! grep -q "XDG_RUNTIME_DIR" "$WORK/viewer.log" || fail "the viewer warned of XDG_RUNTIME_DIR"
echo "ok: sheet painted, cell moving, N switched to row 5"
