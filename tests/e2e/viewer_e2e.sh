#!/bin/bash
# The built viewer on a virtual X display under a window manager (openbox): started on the
# bundled sample, it shows the sheet and a moving animation cell; a click on a compass button
# changes the row that plays and shows the button checked; the number pad chooses rows; P holds
# the cell still and "." steps it; a 2x zoom puts the cell, twice as large, beside the zoomed
# sheet; the system menu's items are in the tree with their states, and "Open Another File...",
# pressed there, shows the file dialog. Controls are found, with their place and state, in the
# accessibility tree (AT-SPI, on a session bus of the script's own).
#   viewer_e2e.sh KOVALIN SAMPLE [play]
# The layout on the screens people have: at 1280 x 720, 1366 x 768 and 1920 x 1080, for the
# sample, grids of 256 and 512 pixel frames and an ordinary 640 x 480 file, at 1x, 2x and 4x,
# every button lies on the screen and none over the painted sheet or cell (found on a
# screenshot); the sheet scrolls left as the view scrolls right:
#   viewer_e2e.sh KOVALIN SAMPLE layout SAMPLE_WRITER
# Frames: under an openbox theme with a far larger frame than most, the window, laid out before it
# was framed, is fitted and laid out again once it is:
#   viewer_e2e.sh KOVALIN SAMPLE frame SAMPLE_WRITER
# Files: a file replaced by a rename while row 5 plays shows within 1.5 s, still playing row 5; a
# start on a missing file, then Ctrl+O and a typed path, shows the file:
#   viewer_e2e.sh KOVALIN SAMPLE files SAMPLE_WRITER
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
MODE=${3:-play}
SAMPLE_WRITER=${4:-}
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
# a NAME ending in * matches every name that begins with the rest. `control --controls` prints
# every button and scroll bar shown, one a line: "ROLE x y width height NAME". `control --menu`
# prints the items of the open popup menu, one a line: "checked enabled NAME"; `control --press
# NAME` presses that menu item through its accessible action and prints "pressed".
control() {
    "$PYTHON" - "$@" <<'PY' 2>/dev/null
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

def controls(node):
    if node is None:
        return
    role = node.getRoleName()
    if role in ("push button", "check box", "scroll bar"):
        r = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if node.getState().contains(pyatspi.STATE_SHOWING):
            print(role.replace(" ", "_"), r.x, r.y, r.width, r.height, node.name.replace(" ", "_") or "-")
    for i in range(node.childCount):
        controls(node.getChildAtIndex(i))

def menu_items(app):
    for i in range(app.childCount):
        menu = app.getChildAtIndex(i)
        if menu is None or menu.getRoleName() != "popup menu" or not menu.getState().contains(pyatspi.STATE_SHOWING):
            continue
        for j in range(menu.childCount):
            item = menu.getChildAtIndex(j)
            if item is not None and item.getRoleName() == "menu item":
                yield item

desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is None or app.name != "kovalin":
        continue
    if sys.argv[1] == "--controls":
        controls(app)
        break
    if sys.argv[1] == "--menu":
        for item in menu_items(app):
            states = item.getState()
            print(int(states.contains(pyatspi.STATE_CHECKED)), int(states.contains(pyatspi.STATE_ENABLED)), item.name)
        break
    if sys.argv[1] == "--press":
        for item in menu_items(app):
            if item.name == sys.argv[2]:
                item.queryAction().doAction(0)
                print("pressed")
                break
        break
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

# Opens the system menu from the keyboard and waits until the tree shows its items; keeps them,
# "checked enabled NAME" a line, in MENU.
open_menu() {
    [ -z "${WID:-}" ] || xdotool windowactivate --sync "$WID" 2>/dev/null
    xdotool key shift+F10
    for _ in $(seq 50); do
        MENU=$(control --menu)
        [ -n "$MENU" ] && return 0
        sleep 0.1
    done
    fail "the system menu's items are not in the accessibility tree"
}
# Checks the items of MENU against a table of "checked enabled NAME" lines, in order.
expect_menu() {
    [ "$MENU" = "$2" ] || fail "$1: the tree's menu items differ (checked enabled name):
$(diff <(echo "$2") <(echo "$MENU"))"
}
close_menu() {
    xdotool key Escape
    for _ in $(seq 50); do
        [ -z "$(control --menu)" ] && return 0
        sleep 0.1
    done
    fail "the system menu did not close"
}

# A display of the given size with openbox and the accessibility bus; with a second argument,
# openbox draws its frames in that theme of the work folder's (see wide_frame_theme).
start_session() {
    start_private_xvfb "$1" "$WORK/xvfb.log" || fail "no virtual display could be started"
    if [ -n "${2:-}" ]; then
        XDG_DATA_HOME="$WORK/data" openbox --config-file "$WORK/$2.xml" >"$WORK/openbox.log" 2>&1 &
    else
        openbox >"$WORK/openbox.log" 2>&1 &
    fi
    WM_PID=$!
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    "$ATSPI_LAUNCHER" --launch-immediately >"$WORK/atspi.log" 2>&1 &
    ATSPI_PID=$!
}
stop_session() {
    stop_viewer
    for pid in $WM_PID $ATSPI_PID; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    WM_PID=
    ATSPI_PID=
    stop_private_xvfb
}
start_viewer() {
    "$KOVALIN" "$@" >"$WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
}
stop_viewer() {
    if [ -n "$VIEWER_PID" ]; then
        kill "$VIEWER_PID" 2>/dev/null
        wait "$VIEWER_PID" 2>/dev/null
    fi
    VIEWER_PID=
}
# Waits until the tree shows a window whose title begins with the text; up to 10 s.
wait_window() {
    for _ in $(seq 100); do
        [ -n "$(control "$1*")" ] && return 0
        kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended early"
        sleep 0.1
    done
    fail "no window '$1' in the accessibility tree"
}

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# As on a machine with no session manager: the viewer must not complain of it.
unset XDG_RUNTIME_DIR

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
run_play() {
start_session 1920x1080x24
start_viewer "$SAMPLE"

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
# The system menu's items, by name: playing at 1x, stepping and zooming out are greyed out.
open_menu
expect_menu "playing at 1x" "0 1 Minimize
0 1 Close
0 1 About Kovalin...
0 1 Open Another File...
0 1 Reload
0 1 Pause / Resume
0 0 Step Forward
0 0 Step Back
0 1 Faster
0 1 Slower
0 1 Zoom In
0 0 Zoom Out
0 0 Actual Size"
close_menu
# Open is disabled once a file has been chosen, and says so.
open_state=$(control Open)
[ -n "$open_state" ] && [ "$(cut -d' ' -f6 <<<"$open_state")" = 0 ] || fail "the tree does not show Open disabled: $open_state"
geometry
[ "$WIDTH" = 1389 ] && [ "$HEIGHT" = 642 ] || fail "client area is ${WIDTH}x$HEIGHT, not 1389x642"
echo "window $WID at $ORIGIN_X,$ORIGIN_Y"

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

# Paused at 2x every item can act and Pause is checked; "Open Another File...", pressed through
# the tree as a screen reader presses it, shows the file dialog, and cancelling it keeps the file.
open_menu
expect_menu "paused at 2x" "0 1 Minimize
0 1 Close
0 1 About Kovalin...
0 1 Open Another File...
0 1 Reload
1 1 Pause / Resume
0 1 Step Forward
0 1 Step Back
0 1 Faster
0 1 Slower
0 1 Zoom In
0 1 Zoom Out
0 1 Actual Size"
[ "$(control --press 'Open Another File...')" = pressed ] || fail "no menu item 'Open Another File...' to press"
dialog=
for _ in $(seq 100); do
    dialog=$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ] && break
    sleep 0.1
done
[ -n "$dialog" ] || fail "pressing 'Open Another File...' in the tree did not show the file dialog"
[ -z "$(control --menu)" ] || fail "the menu stayed open after its item was pressed"
xdotool key --window "$dialog" Escape
for _ in $(seq 50); do
    [ -z "$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null)" ] && break
    sleep 0.1
done
[ -z "$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null)" ] || fail "the file dialog did not close"
wait_window "walker.flc - Kovalin"
kill -0 "$VIEWER_PID" 2>/dev/null || fail "the viewer ended"
! grep -q "XDG_RUNTIME_DIR" "$WORK/viewer.log" || fail "the viewer warned of XDG_RUNTIME_DIR"
echo "ok: sheet painted, cell moving, N switched to row 5 and checked, number pad 2 and 8, pause and step, 2x zoom, the menu's items and their states in the tree, Open Another File... pressed through the tree"
stop_session
}


# Waits until the controls in the tree stay put from one look to the next, and keeps them in
# CONTROLS.
settled_controls() {
    local before=
    for _ in $(seq 40); do
        CONTROLS=$(control --controls)
        [ -n "$CONTROLS" ] && [ "$CONTROLS" = "$before" ] && return 0
        before=$CONTROLS
        sleep 0.15
    done
    fail "the controls did not settle"
}

# The bounding box, on the screen, of what is painted in the client area: every pixel that is
# not the dialog's face, buttons and scroll bars left out. Prints "x y width height", or nothing.
painted_box() {
    local draw=() role x y w h box
    while read -r role x y w h _; do
        draw+=(-draw "rectangle $((x - ORIGIN_X)),$((y - ORIGIN_Y)) $((x - ORIGIN_X + w - 1)),$((y - ORIGIN_Y + h - 1))")
    done <<<"$CONTROLS"
    box=$(convert "$WORK/$1.png" -crop "${WIDTH}x$HEIGHT+$ORIGIN_X+$ORIGIN_Y" +repage -fill '#F0F0F0' "${draw[@]}" \
        -bordercolor '#F0F0F0' -border 1 -format '%@' info:)
    # WxH+X+Y of the bordered picture; a picture all face gives its whole size at 0,0 or nothing.
    [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 0
    [ "${BASH_REMATCH[3]}" = 0 ] && [ "${BASH_REMATCH[1]}" -ge "$WIDTH" ] && return 0
    echo "$((BASH_REMATCH[3] - 1 + ORIGIN_X)) $((BASH_REMATCH[4] - 1 + ORIGIN_Y)) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# One file at one zoom on the screen SCREEN_W x SCREEN_H: the window and every button on the
# screen, no button over what is painted.
check_layout() {
    local path=$1 zoom=$2 name box role x y w h px py pw ph
    name=$(basename "$path")
    TITLE="$name - Kovalin*"
    start_viewer "$path"
    wait_window "$name - Kovalin"
    for _ in $(seq 2 "$zoom"); do
        xdotool key ctrl+plus
    done
    [ "$zoom" = 1 ] || wait_window "$name - Kovalin"
    settled_controls
    geometry
    box=
    for _ in 1 2 3 4 5; do
        shot layout
        box=$(painted_box layout)
        [ -n "$box" ] && break
        sleep 0.2
    done
    [ -n "$box" ] || fail "$name at ${zoom}x on $SCREEN_W x $SCREEN_H: nothing painted"
    # The window, its frame and title bar included, lies on the screen.
    local wid left right top bottom
    wid=$(xdotool search --onlyvisible --name "^$name - Kovalin" 2>/dev/null | head -n 1)
    read -r left right top bottom < <(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    [ -n "$bottom" ] || fail "$name: openbox gave the window no frame"
    [ $((ORIGIN_X - left)) -ge 0 ] && [ $((ORIGIN_Y - top)) -ge 0 ] &&
        [ $((ORIGIN_X + WIDTH + right)) -le "$SCREEN_W" ] && [ $((ORIGIN_Y + HEIGHT + bottom)) -le "$SCREEN_H" ] ||
        fail "$name at ${zoom}x on $SCREEN_W x $SCREEN_H: the window's frame $((ORIGIN_X - left)),$((ORIGIN_Y - top)) $((WIDTH + left + right))x$((HEIGHT + top + bottom)) is not on the screen"
    read -r px py pw ph <<<"$box"
    [ "$(grep -c -E '^(push_button|check_box) ' <<<"$CONTROLS")" = 11 ] ||
        fail "$name at ${zoom}x on $SCREEN_W x $SCREEN_H: not the eleven buttons shown: $CONTROLS"
    while read -r role x y w h name_of; do
        [ "$role" = scroll_bar ] && continue
        [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$SCREEN_W" ] && [ $((y + h)) -le "$SCREEN_H" ] ||
            fail "$name at ${zoom}x on $SCREEN_W x $SCREEN_H: $name_of at $x,$y ${w}x$h is off the screen"
        if [ "$x" -lt $((px + pw)) ] && [ "$px" -lt $((x + w)) ] && [ "$y" -lt $((py + ph)) ] && [ "$py" -lt $((y + h)) ]; then
            fail "$name at ${zoom}x on $SCREEN_W x $SCREEN_H: $name_of at $x,$y ${w}x$h covers the picture at $px,$py ${pw}x$ph"
        fi
    done <<<"$CONTROLS"
    stop_viewer
}

run_layout() {
    [ -x "$SAMPLE_WRITER" ] || { echo "skipped: no sample writer given"; exit 77; }
    "$SAMPLE_WRITER" --size 256x256 "$WORK/grid256.flc" >/dev/null || fail "no 256 grid written"
    "$SAMPLE_WRITER" --size 512x512 "$WORK/grid512.flc" >/dev/null || fail "no 512 grid written"
    # An ordinary file: ten frames of 640 x 480, the grid words zeroed.
    "$SAMPLE_WRITER" --size 640x480 --grid 1x10 "$WORK/ordinary.flc" >/dev/null || fail "no ordinary file written"
    printf '\0\0\0\0' | dd of="$WORK/ordinary.flc" bs=1 seek=96 conv=notrunc 2>/dev/null
    local screen zoom path
    for screen in 1280x720 1366x768 1920x1080; do
        SCREEN_W=${screen%x*}
        SCREEN_H=${screen#*x}
        start_session "${screen}x24"
        for zoom in 1 2 4; do
            for path in "$SAMPLE" "$WORK/ordinary.flc" "$WORK/grid256.flc" "$WORK/grid512.flc"; do
                check_layout "$path" "$zoom"
            done
        done
        stop_session
        echo "ok: $screen: every button on the screen and none over the picture"
    done

    # Scrolling right moves the sheet left on screen: with the scroll bar's arrow a step, with
    # Shift+Page Down a page.
    SCREEN_W=1280
    SCREEN_H=720
    start_session 1280x720x24
    TITLE="grid512.flc - Kovalin*"
    start_viewer "$WORK/grid512.flc"
    wait_window "grid512.flc - Kovalin"
    settled_controls
    geometry
    local bar x y w h dx moved=
    bar=$(grep '^scroll_bar' <<<"$CONTROLS" | awk '$4 > $5' | head -n 1)
    [ -n "$bar" ] || fail "no horizontal scroll bar for the 512 grid on 1280 x 720"
    read -r _ x y w h _ <<<"$bar"
    shot before
    crop before before_part 100 100 200 200
    xdotool mousemove $((x + w - h / 2)) $((y + h / 2)) click 1
    sleep 0.3
    shot after
    for dx in $(seq 1 80); do
        crop after after_part $((100 - dx)) 100 200 200
        if [ "$(differing before_part after_part)" = 0 ]; then moved=$dx; break; fi
    done
    [ -n "$moved" ] || fail "the scroll bar's right arrow did not move the sheet left"
    xdotool key Home
    sleep 0.3
    shot home
    crop home home_part 100 100 200 200
    [ "$(differing before_part home_part)" = 0 ] || fail "Home did not scroll back to the sheet's corner"
    xdotool key shift+Next
    sleep 0.3
    shot paged
    crop paged paged_part 100 100 200 200
    [ "$(differing before_part paged_part)" -gt 0 ] || fail "Shift+Page Down did not scroll the sheet"
    stop_session
    echo "ok: the scroll bar moves the sheet left by $moved pixels; Home and Shift+Page Down scroll"
}

# An openbox theme whose frame is far larger than most, and than the viewer guesses before the
# window is framed: thick borders and a tall title bar.
wide_frame_theme() {
    mkdir -p "$WORK/data/themes/$1/openbox-3"
    printf 'border.width: 24\npadding.height: 24\nwindow.handle.width: 12\n' >"$WORK/data/themes/$1/openbox-3/themerc"
    printf '<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc"><theme><name>%s</name></theme></openbox_config>\n' \
        "$1" >"$WORK/$1.xml"
}

# The window's frame is known only once the window manager has framed it; under a frame larger
# than the one guessed the window is fitted and laid out again: it stays on the screen, and a cell
# too tall for the room the frame leaves scrolls with the sheet instead of being cut off in the
# part beside it, where nothing but the buttons shows then.
run_frame() {
    [ -x "$SAMPLE_WRITER" ] || { echo "skipped: no sample writer given"; exit 77; }
    "$SAMPLE_WRITER" --size 512x512 "$WORK/grid512.flc" >/dev/null || fail "no 512 grid written"
    # Cells of 600 rows: room for them under the guessed frame on a 720-row screen, not under this one.
    "$SAMPLE_WRITER" --size 300x600 "$WORK/tall.flc" >/dev/null || fail "no tall grid written"
    wide_frame_theme KovalinWide
    SCREEN_W=1280
    SCREEN_H=720
    start_session 1280x720x24 KovalinWide
    local path fixed role x y w h draw=()
    for path in "$SAMPLE" "$WORK/grid512.flc" "$WORK/tall.flc"; do
        check_layout "$path" 1
    done
    TITLE="tall.flc - Kovalin*"
    start_viewer "$WORK/tall.flc"
    wait_window "tall.flc - Kovalin"
    settled_controls
    geometry
    # The part beside the scrolled one begins right of its vertical scroll bar.
    fixed=$(grep '^scroll_bar' <<<"$CONTROLS" | awk '$5 > $4 { print $2 + $4 }' | sort -n | tail -n 1)
    [ -n "$fixed" ] || fail "tall.flc: no vertical scroll bar on 1280 x 720"
    while read -r role x y w h _; do
        draw+=(-draw "rectangle $((x - fixed)),$((y - ORIGIN_Y)) $((x - fixed + w - 1)),$((y - ORIGIN_Y + h - 1))")
    done <<<"$CONTROLS"
    shot tall
    [ "$(convert "$WORK/tall.png" -crop "$((ORIGIN_X + WIDTH - fixed))x$HEIGHT+$fixed+$ORIGIN_Y" +repage \
        -fill '#F0F0F0' "${draw[@]}" -format %k info:)" = 1 ] ||
        fail "tall.flc: something besides the buttons shows right of the scrolled part: the cell is cut off there"
    stop_session
    echo "ok: under a frame larger than the guessed one the window stays on the screen and a too tall cell scrolls"
}

run_files() {
    [ -x "$SAMPLE_WRITER" ] || { echo "skipped: no sample writer given"; exit 77; }
    start_session 1920x1080x24
    # Reload: the file replaced by a rename while row 5 plays.
    cp "$SAMPLE" "$WORK/reload.flc"
    TITLE="reload.flc - Kovalin*"
    start_viewer "$WORK/reload.flc"
    wait_window "reload.flc - Kovalin"
    wait_control SW checked || fail "SW is not checked at start"
    click_control N
    wait_control N checked || fail "after a click on N the tree does not show N checked"
    geometry
    local before_size=${WIDTH}x$HEIGHT start end
    # A sheet of 96 pixel cells, 8 x 96 high, is taller than the template.
    "$SAMPLE_WRITER" --size 96x96 --force "$WORK/aside.flc" >/dev/null || fail "no replacement written"
    start=$(date +%s%N)
    mv "$WORK/aside.flc" "$WORK/reload.flc"
    for _ in $(seq 40); do
        geometry
        [ "${WIDTH}x$HEIGHT" != "$before_size" ] && break
        sleep 0.05
    done
    end=$(date +%s%N)
    [ "${WIDTH}x$HEIGHT" != "$before_size" ] || fail "the replaced file was not reloaded within 2 s"
    [ $(((end - start) / 1000000)) -le 1500 ] || fail "the reload took $(((end - start) / 1000000)) ms"
    wait_control N checked || fail "after the reload N is no longer checked"
    CELL=96
    CELL_X=$((COLS * CELL + 20))
    sleep 0.3
    shot reloaded
    crop reloaded sheet 0 0 $((COLS * CELL)) $((ROWS * CELL))
    convert "$WORK/sheet.png" -crop "${CELL}x$CELL" +repage "$WORK/candidate_%d.png"
    [ "$(column_now cell 5)" != -1 ] || fail "after the reload the cell does not show row 5 of the new sheet"
    echo "ok: reloaded in $(((end - start) / 1000000)) ms, still playing row 5"
    stop_viewer

    # A start on a missing file, then Ctrl+O and a typed path.
    start_viewer "$WORK/missing.flc"
    for _ in $(seq 100); do
        [ -n "$(control 'OK')" ] && [ -n "$(xdotool search --onlyvisible --name '^kovalin$' 2>/dev/null)" ] && break
        sleep 0.1
    done
    xdotool key Return
    wait_window "Kovalin"
    xdotool key ctrl+o
    for _ in $(seq 100); do
        [ -n "$(xdotool search --onlyvisible --name '^Open$' 2>/dev/null)" ] && break
        sleep 0.1
    done
    sleep 0.3
    xdotool type --delay 5 "$SAMPLE"
    xdotool key Return
    TITLE="walker.flc - Kovalin*"
    wait_window "walker.flc - Kovalin"
    geometry
    CELL=64
    shot opened
    crop opened sheet 0 0 $((COLS * CELL)) $((ROWS * CELL))
    [ "$(convert "$WORK/sheet.png" -format %k info:)" -ge 4 ] || fail "after Ctrl+O the sheet is not painted"
    stop_session
    echo "ok: after a failed start Ctrl+O and a typed path show the file"
}

case "$MODE" in
play) run_play ;;
layout) run_layout ;;
files) run_files ;;
frame) run_frame ;;
*) fail "unknown mode $MODE" ;;
esac
