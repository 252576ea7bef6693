#!/bin/bash
# The built viewer on a virtual X display: started on the bundled sample, it shows the sheet and
# a moving animation cell; a click on a compass button changes the row that plays and shows the
# button pressed; the number pad chooses rows; P holds the cell still and "." steps it; a 2x zoom
# puts the cell, twice as large, beside the zoomed sheet.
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
N_BUTTON_X=1332   # centre of "N", 881,54,14,14 dialog units: 1322,88 21 x 23 pixels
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
    WID=$(xdotool search --onlyvisible --name '^walker\.flc - Kovalin$' 2>/dev/null | head -n 1)
    [ -n "$WID" ] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended early"
    sleep 0.1
done
[ -n "$WID" ] || fail "the viewer's window did not show"
# The sample's sheet and cell fit in the template's client area, which the window keeps.
sleep 0.3
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$WID")"
    ORIGIN_X=$X
    ORIGIN_Y=$Y
}
geometry
[ "$WIDTH" = 1389 ] && [ "$HEIGHT" = 642 ] || fail "window is ${WIDTH}x$HEIGHT, not 1389x642"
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
# The column of the sheet row whose cell looks like the animation cell, or -1: the cell's white
# background becomes the dialog's, as the sheet shows its transparent pixels. The sheet's cells
# are cut out once (candidate_N.png, row by row).
column_in_row() {
    convert "$WORK/$1.png" -fill '#F0F0F0' -opaque white "$WORK/cellbg.png"
    local best_col=-1 best=999999 c d
    for c in $(seq 0 $((COLS - 1))); do
        d=$(differing cellbg "candidate_$(($2 * COLS + c))")
        if [ "$d" -lt "$best" ]; then best=$d; best_col=$c; fi
    done
    [ "$best" -le $((CELL * CELL / 50)) ] || { echo -1; return; }
    echo "$best_col"
}
# A screenshot of a loaded machine may come between two of the viewer's paintings: the cell is
# looked at again, up to three times, before it counts as not showing the row.
column_now() {
    local column
    for _ in 1 2 3; do
        shot now
        crop now "$1" "$CELL_X" 0 "$CELL" "$CELL"
        column=$(column_in_row "$1" "$2")
        [ "$column" != -1 ] && break
        sleep 0.1
    done
    echo "$column"
}
# Whether the row plays after a key.
plays_after_key() {
    xdotool key "$1"
    sleep 0.3
    [ "$(column_now keycell "$2")" != -1 ]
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
convert "$WORK/sheet.png" -crop "${CELL}x$CELL" +repage "$WORK/candidate_%d.png"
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
column=$(column_in_row cell1 0)
[ "$column" = -1 ] && column=$(column_now cell1 0)
[ "$column" != -1 ] || fail "before any click the cell does not show row 0 (south-west)"

# A click on N plays row 5 and shows N pressed.
crop one nbefore 1322 88 21 23
xdotool mousemove --window "$WID" "$N_BUTTON_X" "$N_BUTTON_Y" click 1
sleep 0.3
shot three
[ "$(column_now cell3 5)" != -1 ] || fail "after a click on N the cell does not show row 5 (north)"
crop three nafter 1322 88 21 23
[ "$(differing nbefore nafter)" -gt 20 ] || fail "the N button does not look pressed after the click"

# The number pad: 2 plays south (row 1), 8 north (row 5).
plays_after_key KP_2 1 || fail "after number-pad 2 the cell does not show row 1 (south)"
plays_after_key KP_8 5 || fail "after number-pad 8 the cell does not show row 5 (north)"

# P holds the cell still over several ticks; "." then moves it one column on.
xdotool key p
sleep 0.2
shot paused1
crop paused1 still1 "$CELL_X" 0 "$CELL" "$CELL"
for pause in 0.13 0.29 0.17; do
    sleep "$pause"
    shot paused2
    crop paused2 still2 "$CELL_X" 0 "$CELL" "$CELL"
    [ "$(differing still1 still2)" = 0 ] || fail "the cell moved while paused"
done
column=$(column_in_row still1 5)
[ "$column" != -1 ] || fail "paused, the cell does not show row 5"
xdotool key period
for _ in 1 2 3; do
    sleep 0.2
    shot stepped
    crop stepped still3 "$CELL_X" 0 "$CELL" "$CELL"
    stepped=$(column_in_row still3 5)
    [ "$stepped" = $(((column + 1) % COLS)) ] && break
done
[ "$stepped" = $(((column + 1) % COLS)) ] ||
    fail "after '.' the cell shows column $stepped of row 5, not column $(((column + 1) % COLS))"

# Ctrl+Plus: twice the size, the cell beside the zoomed sheet at columns x width x 2 + 20.
xdotool key ctrl+plus
ZOOM_X=$((COLS * CELL * 2 + 20))
for _ in 1 2 3; do
    sleep 0.5
    geometry
    shot zoomed
    crop zoomed zoomcell "$ZOOM_X" 0 $((CELL * 2)) $((CELL * 2))
    convert "$WORK/zoomcell.png" -sample 50% "$WORK/zoomhalf.png"
    [ "$(differing zoomhalf still3)" = 0 ] && break
done
[ "$(differing zoomhalf still3)" = 0 ] || fail "at 2x the cell at x = $ZOOM_X is not the paused cell doubled"
kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended"
! grep -q "XDG_RUNTIME_DIR" "$WORK/viewer.log" || fail "the viewer warned of XDG_RUNTIME_DIR"
echo "ok: sheet painted, cell moving, N switched to row 5 and looks pressed, number pad 2 and 8, pause and step, 2x zoom"
