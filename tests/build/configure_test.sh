#!/usr/bin/env bash
# Configures the tree afresh, as `make` does on a new machine, and fails on any warning or on a
# package that CMake looks for and does not find (a dependency scripts/install-deps lacks).
#   configure_test.sh CMAKE GENERATOR CXX SOURCE_DIR
set -euo pipefail
cmake=$1 generator=$2 cxx=$3 source=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" -S "$source" -B "$tmp/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" >"$tmp/log" 2>&1 \
  || { cat "$tmp/log"; echo "FAIL: configuring fails"; exit 1; }
if grep -nE 'CMake [A-Za-z ]*Warning|Could NOT find' "$tmp/log"; then
  echo "FAIL: configuring warns or misses a package (above)"
  exit 1
fi
echo "configure OK"
