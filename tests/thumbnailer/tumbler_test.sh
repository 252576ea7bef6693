#!/usr/bin/env bash
# Thunar's thumbnail service, tumbler, makes the thumbnail of a FLIC file through the installed
# thumbnailer entry as it does on a desktop: the build installed into a prefix of its own, on the
# session's data directories and PATH, tumbler started by D-Bus in a private session and asked
# over D-Bus as Thunar asks. Its cached thumbnail must be the thumbnailer's picture with the
# cache's keys; a damaged file must give an error and no thumbnail.
#   tumbler_test.sh BUILD_DIR SOURCE_DIR
# Environment: KOVALIN_CMAKE (the cmake to use).
set -euo pipefail

if [ "${1:-}" = --in-session ]; then
  tmp=$2
  service=org.freedesktop.thumbnails.Thumbnailer1
  object=/org/freedesktop/thumbnails/Thumbnailer1
  call() { gdbus call --session --dest $service --object-path $object --method "$service.$1" "${@:2}"; }
  # Tumbler sends its signals to the client that asked alone, so they are watched as a bus
  # monitor, which sees every message; it is in place before any work is asked.
  dbus-monitor --session "type='signal',interface='$service'" >"$tmp/signals" 2>&1 &
  monitor=$!
  trap 'kill $monitor 2>/dev/null || true' EXIT
  for _ in $(seq 100); do grep -q 'NameAcquired\|NameLost' "$tmp/signals" && break; sleep 0.1; done
  uris=() mimes=()
  for file in "$tmp"/sprites/*; do
    uris+=("'$(gio info "$file" | sed -n 's/^uri: //p')'")
    mimes+=("'$(gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')'")
  done
  # Typed in full: until D-Bus has started tumbler, gdbus cannot ask it for the types.
  handle=$(call Queue "@as [$(IFS=,; echo "${uris[*]}")]" "@as [$(IFS=,; echo "${mimes[*]}")]" \
                "'normal'" "'default'" "uint32 0" |
           sed 's/^(uint32 \([0-9]*\),)$/\1/')
  for _ in $(seq 300); do
    grep -A1 'member=Finished' "$tmp/signals" | grep -q "uint32 $handle\$" && exit 0
    sleep 0.1
  done
  echo "FAIL: tumbler did not finish request $handle within 30 s"
  exit 1
fi

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
cmake=${KOVALIN_CMAKE:-cmake}
tumblerd=$(ls /usr/lib/*/tumbler-1/tumblerd 2>/dev/null | head -n1 || true)
for tool in dbus-run-session dbus-monitor gdbus gio identify compare; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed (scripts/install-deps installs it)"; exit 77; }
done
[ -n "$tumblerd" ] || { echo "skipped: tumbler is not installed (scripts/install-deps installs it)"; exit 77; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }
mkdir "$tmp/sprites"
good="$tmp/sprites/walker grid.flc"
broken="$tmp/sprites/broken.flc"
cp "$source/samples/walker.flc" "$good"
head -c 3000 "$source/samples/walker.flc" >"$broken"

export XDG_DATA_DIRS="$tmp/prefix/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
export PATH="$tmp/prefix/bin:$PATH"
export XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
dbus-run-session -- bash "$0" --in-session "$tmp" || fail "the request to tumbler failed: $(cat "$tmp/signals")"

# A thumbnail is named after the MD5 of its file's URI.
cached() { echo "$XDG_CACHE_HOME/thumbnails/normal/$(printf '%s' "$1" | md5sum | cut -d' ' -f1).png"; }
good_uri=$(gio info "$good" | sed -n 's/^uri: //p')
thumbnail=$(cached "$good_uri")
if [ -f "$thumbnail" ]; then
  keys=$(identify -verbose "$thumbnail")
  grep -qxF "    Thumb::URI: $good_uri" <<<"$keys" || fail "the cached thumbnail does not carry Thumb::URI $good_uri"
  grep -q '^    Thumb::MTime: [0-9]' <<<"$keys" || fail "the cached thumbnail carries no Thumb::MTime"
  "$tmp/prefix/bin/kovalin-thumbnailer" -s 128 "$good" "$tmp/direct.png"
  differing=$(compare -metric AE "$tmp/direct.png" "$thumbnail" null: 2>&1 || true)
  [ "$differing" = 0 ] || fail "tumbler's thumbnail differs from kovalin-thumbnailer's in $differing pixels"
else
  fail "tumbler made no thumbnail of $good_uri: $(cat "$tmp/signals")"
fi

broken_uri=$(gio info "$broken" | sed -n 's/^uri: //p')
[ ! -e "$(cached "$broken_uri")" ] || fail "tumbler made a thumbnail of the damaged $broken_uri"
grep -A4 'member=Error' "$tmp/signals" | grep -qF "\"$broken_uri\"" || fail "tumbler reported no error for $broken_uri"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "tumbler thumbnails OK"
