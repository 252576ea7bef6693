#!/bin/bash
# kovalin's command line: --help and --version print and exit 0, anything else wrong exits 2
# with the usage on standard error, and with no display it says so instead of starting.
#   command_line.sh KOVALIN VERSION
set -u
KOVALIN=$1
VERSION=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kovalin-cli.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
status=0

# expect NAME CODE STDOUT-PATTERN STDERR-PATTERN -- ARGS...  (an empty pattern: must be empty)
expect() {
    local name=$1 code=$2 out=$3 err=$4
    shift 5
    "$@" >"$WORK/out" 2>"$WORK/err"
    local got=$?
    local ok=yes
    [ "$got" = "$code" ] || ok=no
    if [ -z "$out" ]; then [ ! -s "$WORK/out" ] || ok=no; else grep -q -- "$out" "$WORK/out" || ok=no; fi
    if [ -z "$err" ]; then [ ! -s "$WORK/err" ] || ok=no; else grep -q -- "$err" "$WORK/err" || ok=no; fi
    if [ "$ok" = yes ]; then
        echo "ok: $name"
    else
        echo "FAIL: $name (exit $got)"
        sed 's/^/  stdout: /' "$WORK/out"
        sed 's/^/  stderr: /' "$WORK/err"
        status=1
    fi
}

expect "--help" 0 "^Usage: kovalin \[FILE\]" "" -- "$KOVALIN" --help
expect "-h" 0 "^Usage: kovalin \[FILE\]" "" -- "$KOVALIN" -h
expect "--version" 0 "^kovalin ${VERSION//./\\.}\$" "" -- "$KOVALIN" --version
expect "unknown option" 2 "" "^Usage: kovalin" -- "$KOVALIN" --frobnicate
expect "two files" 2 "" "^Usage: kovalin" -- "$KOVALIN" a.flc b.flc
expect "no display" 1 "" "needs a desktop session" -- \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$KOVALIN" some.flc
exit $status
