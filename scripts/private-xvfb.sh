# Sourced by the end-to-end test and the viewer benchmark: starts a virtual X display of their
# own on a display number the X server picks itself (-displayfd), so runs side by side never
# meet on one display.
#   start_private_xvfb WIDTHxHEIGHTxDEPTH [LOG]   sets DISPLAY and XVFB_PID, or returns 1
#   stop_private_xvfb                            ends that server
# shellcheck shell=bash

start_private_xvfb() {
    local geometry=$1 log=${2:-/dev/null} numberfile n
    numberfile=$(mktemp "${TMPDIR:-/tmp}/kovalin-xvfb.XXXXXX") || return 1
    Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$numberfile" >"$log" 2>&1 &
    XVFB_PID=$!
    # The server writes its display number once it accepts clients.
    for _ in $(seq 100); do
        n=$(head -n 1 "$numberfile" 2>/dev/null)
        [ -n "$n" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$numberfile"
    if [ -z "$n" ]; then
        stop_private_xvfb
        return 1
    fi
    export DISPLAY=":$n"
}

stop_private_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    XVFB_PID=
}
