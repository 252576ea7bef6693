#!/usr/bin/env bash
# Preprocesses a file holding one include with a library's include directories, for every case of
# CASES ("library header yes|no"): a "yes" header must be found, a "no" one must be the file's own
# missing include (not one further down).
#   layering_test.sh CXX CASES INCLUDE_DIRS_FOLDER
set -euo pipefail
cxx=$1 cases=$2 dirs=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
while read -r library header allowed; do
  [ -n "$library" ] || continue
  flags=()
  while IFS= read -r dir; do [ -z "$dir" ] || flags+=("-I$dir"); done <"$dirs/$library.txt"
  printf '#include "%s"\n' "$header" >"$tmp/probe.cpp"
  if output=$(cd "$tmp" && "$cxx" -std=c++20 -E -o /dev/null "${flags[@]}" probe.cpp 2>&1); then
    [ "$allowed" = yes ] || { echo "FAIL: $library can include $header, a layer above it"; failures=$((failures + 1)); }
  elif [ "$allowed" = yes ]; then
    echo "FAIL: $library cannot include $header:"; echo "$output"; failures=$((failures + 1))
  elif ! grep -qE "^probe\.cpp:1:[0-9]+: fatal error: '?${header//./\\.}'?(:| file not found)" <<<"$output"; then
    echo "FAIL: $library on $header fails for another reason than the header being out of reach:"
    echo "$output"; failures=$((failures + 1))
  fi
done <"$cases"

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "layering OK"
