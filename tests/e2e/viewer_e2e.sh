#!/bin/bash
# The built viewer on a virtual X display under a window manager (openbox): started on the
# bundled sample, it shows the sheet and a moving animation cell; a click on a compass button
# changes the row that plays and shows the button checked; the number pad chooses rows; P holds
# the cell still and "." steps it; a 2x zoom puts the cell, twice as large, beside the zoomed
# sheet. Controls are found, with their place and state, in the accessibility tree (AT-SPI, on a
# session bus of the script's own).
#   viewer_e2e.sh KOVALIN SAMPLE
# Exit 77 (skipped) when the sample or a tool is missing. KOVALIN_E2E_KEEP=1 keeps the
# screenshots in the work folder.
set -u
# Debian's own Python, which has the AT-SPI bindings whatever python3 is first on the PATH.
PYTHON=/usr/bin/python3
ATSPI_LAUNCHER=/usr/libexec/at-spi-bus-launcher
if [ -z "${KOVALIN_E2E_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
    KOVALIN_E2E_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
# shellcheck source=scripts/private-xvfb.sh
source "$(dirname "$0")/../../scripts/private-xvfb.sh"

KOVALIN=$1
SAMPLE=$2
# The sample's grid and the dialog's layout, in pixels of the client area.
CELL=64
ROWS=8
COLS=11
CELL_X=$((COLS * CELL + 20))

if [ ! -f "$SAMPLE" ]; then
    echo "skipped: $SAMPLE does not exist yet"
    exit 77
fi
for tool in Xvfb xdotool import compare convert openbox xprop dbus-run-session "$ATSPI_LAUNCHER"; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 77
    fi
done
if ! "$PYTHON" -c 'import pyatspi' 2>/dev/null; then
    echo "skipped: python3-pyatspi is not installed (scripts/install-deps installs it)"
    exit 77
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-e2e.XXXXXX")
VIEWER_PID=
WM_PID=
ATSPI_PID=
cleanup() {
    for pid in $VIEWER_PID $WM_PID $ATSPI_PID; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    stop_private_xvfb
    [ -n "${KOVALIN_E2E_KEEP:-}" ] || rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    [ -f "$WORK/viewer.log" ] && sed 's/^/viewer: /' "$WORK/viewer.log"
    exit 1
}

# The accessibility tree of the running viewer: `control NAME` prints the screen rectangle and
# the states of the first object of that name ("x y width height checked enabled"), or nothing;
# a NAME ending in * matches every name that begins with the rest.
control() {
    "$PYTHON" - "$1" <<'PY' 2>/dev/null
import sys
import pyatspi

def find(node, name):
    if node is None:
        return None
    if node.name == name or (name.endswith("*") and node.name.startswith(name[:-1])):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), name)
        if found is not None:
            return found
    return None

desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is None or app.name != "kovalin":
        continue
    node = find(app, sys.argv[1])
    if node is not None:
        r = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        states = node.getState()
        print(r.x, r.y, r.width, r.height, int(states.contains(pyatspi.STATE_CHECKED)),
              int(states.contains(pyatspi.STATE_ENABLED)))
        break
PY
}
# Waits until the control's state is as asked ("checked" or "unchecked"); up to 5 s.
wait_control() {
    local i rect
    for i in $(seq 50); do
        rect=$(control "$1")
        if [ -n "$rect" ]; then
            set -- "$1" "$2" $rect
            [ "$2" = checked ] && [ "$7" = 1 ] && return 0
            [ "$2" = unchecked ] && [ "$7" = 0 ] && return 0
        fi
        sleep 0.1
    done
    return 1
}
# Clicks the middle of a control found in the tree.
click_control() {
    local rect
    rect=$(control "$1")
    [ -n "$rect" ] || fail "no control '$1' in the accessibility tree"
    set -- $rect
    xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}

start_private_xvfb 1920x1080x24 "$WORK/xvfb.log" || fail "no virtual display could be started"
openbox >"$WORK/openbox.log" 2>&1 &
WM_PID=$!
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$ATSPI_LAUNCHER" --launch-immediately >"$WORK/atspi.log" 2>&1 &
ATSPI_PID=$!

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# As on a machine with no session manager: the viewer must not complain of it.
unset XDG_RUNTIME_DIR
"$KOVALIN" "$SAMPLE" >"$WORK/viewer.log" 2>&1 &
VIEWER_PID=$!

TITLE='walker.flc - Kovalin*'
WID=
for _ in $(seq 100); do
    WID=$(xdotool search --onlyvisible --name '^walker\.flc - Kovalin$' 2>/dev/null | head -n 1)
    [ -n "$WID" ] && break
    kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended early"
    sleep 0.1
done
[ -n "$WID" ] || fail "the viewer's window did not show"
# The tree is there once the viewer's controls are; the south-west button plays at start.
wait_control SW checked || fail "the accessibility tree does not show SW checked at start"
# The client area's place on the screen and its size: the window's object in the tree, named
# by its title.
geometry() {
    local rect
    rect=$(control "$TITLE")
    [ -n "$rect" ] || fail "no window '$TITLE' in the accessibility tree"
    set -- $rect
    ORIGIN_X=$1
    ORIGIN_Y=$2
    WIDTH=$3
    HEIGHT=$4
}
geometry
[ "$WIDTH" = 1389 ] && [ "$HEIGHT" = 642 ] || fail "client area is ${WIDTH}x$HEIGHT, not 1389x642"
echo "window $WID at $ORIGIN_X,$ORIGIN_Y"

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
# Whether the row plays after a key that checks the row's button.
plays_after_key() {
    xdotool key "$1"
    wait_control "$3" checked || return 1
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

# A click on N plays row 5 and shows N checked, SW no longer.
click_control N
wait_control N checked || fail "after a click on N the tree does not show N checked"
wait_control SW unchecked || fail "after a click on N the tree still shows SW checked"
[ "$(column_now cell3 5)" != -1 ] || fail "after a click on N the cell does not show row 5 (north)"

# The number pad: 2 plays south (row 1), 8 north (row 5).
plays_after_key KP_2 1 S || fail "after number-pad 2 the cell does not show row 1 (south)"
plays_after_key KP_8 5 N || fail "after number-pad 8 the cell does not show row 5 (north)"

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
echo "ok: sheet painted, cell moving, N switched to row 5 and checked, number pad 2 and 8, pause and step, 2x zoom"
