#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and checks what a desktop and a user get:
# exactly the expected files, a valid desktop entry whose program and icon are installed,
# icons of the right sizes, readable manual pages, programs that run from the prefix, and an
# uninstall that removes only what the install made.
#   install_test.sh BUILD_DIR SOURCE_DIR
# Environment: KOVALIN_CMAKE (the cmake to use), KOVALIN_VIEWER (1 when the viewer is built),
# KOVALIN_VERSION (the project version).
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
cmake=${KOVALIN_CMAKE:-cmake}
viewer=${KOVALIN_VIEWER:-0}
version=${KOVALIN_VERSION:?}
unset DESTDIR KOVALIN_INSTALL_RECORD

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

install_into() { "$cmake" --install "$build" --prefix "$1" >"$tmp/install.log" || { cat "$tmp/install.log"; exit 1; }; }

prefix=$tmp/usr
install_into "$prefix"

# The whole tree, so that nothing else (tests, libraries, headers, tools) is installed.
expected=(bin/kovalin-sheet share/man/man1/kovalin-sheet.1.gz share/doc/kovalin/copyright share/doc/kovalin/changelog.gz
          bin/kovalin-thumbnailer share/man/man1/kovalin-thumbnailer.1.gz share/thumbnailers/kovalin.thumbnailer)
if [ "$viewer" = 1 ]; then
  expected+=(bin/kovalin share/applications/kovalin.desktop share/man/man1/kovalin.1.gz)
  for size in 16 32 48 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/kovalin.png"); done
fi
diff -u <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) \
        <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) \
  || fail "the installed tree differs from the expected one (- expected, + installed)"

for program in "$prefix"/bin/*; do
  [ -x "$program" ] || fail "$program is not executable"
  if ldd "$program" | grep -q 'not found'; then fail "$program: a library is not found"; ldd "$program"; fi
  # An installed program must not look for libraries in the build tree.
  if readelf -d "$program" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then fail "$program keeps the build tree in its run path"; fi
done

man_pages=(kovalin-sheet kovalin-thumbnailer)
if [ "$viewer" = 1 ]; then
  entry=$prefix/share/applications/kovalin.desktop
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  for line in 'Type=Application' 'Name=Kovalin' 'Exec=kovalin %f' 'Icon=kovalin' 'Terminal=false' \
              'Categories=Graphics;Viewer;' 'MimeType=video/x-flic;'; do
    grep -qxF "$line" "$entry" || fail "$entry lacks the line '$line'"
  done
  grep -qE '^Comment=.+' "$entry" || fail "$entry has no comment"
  # The entry names a program and an icon that the install provides.
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$exec_program" ] || fail "Exec names '$exec_program', which is not installed in bin/"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  for size in 16 32 48 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
    [ -f "$png" ] || { fail "no $size px icon '$icon'"; continue; }
    # The PNG signature, then the width and height of the IHDR chunk.
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    [ "$signature" = 89504e470d0a1a0a ] || fail "$png is not a PNG file"
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
    width=$(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 ))
    height=$(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 ))
    [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "$png is $width x $height, not $size x $size"
  done
  # The installed viewer starts from the prefix without a display for --version.
  reported=$("$prefix/bin/kovalin" --version) || fail "kovalin --version fails"
  [[ "$reported" == *"$version"* ]] || fail "kovalin --version prints '$reported', not version $version"
  man_pages+=(kovalin)
fi

for page in "${man_pages[@]}"; do
  gz=$prefix/share/man/man1/$page.1.gz
  gzip -t "$gz" || { fail "$gz is not a valid gzip file"; continue; }
  title=$(gzip -dc "$gz" | sed -n 's/^\.TH \([^ ]*\) 1 .*/\1/p' | sed 's/\\-/-/g')
  [ "$title" = "${page^^}" ] || fail "$gz is not titled ${page^^}(1)"
  gzip -dc "$gz" | grep -qF "Kovalin $version" || fail "$gz does not carry version $version"
  if command -v groff >/dev/null; then
    warnings=$(gzip -dc "$gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  else
    echo "notice: groff is not installed; $page.1 is not rendered"
  fi
done

sample=$source/samples/walker.flc
if info=$("$prefix/bin/kovalin-sheet" info "$sample"); then
  grep -qx 'rows: 8' <<<"$info" && grep -qx 'columns: 11' <<<"$info" \
    || fail "the installed kovalin-sheet info does not give the sample's 8 rows and 11 columns: $info"
else
  fail "the installed kovalin-sheet info fails on the sample"
fi

# The copyright file in Debian's machine-readable format, with Kovalin's licence first.
copyright=$prefix/share/doc/kovalin/copyright
head -n1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' \
  || fail "share/doc/kovalin/copyright does not start with the machine-readable format line"
grep -A2 -x 'Files: \*' "$copyright" | grep -qx 'License: MIT' || fail "the copyright file gives no MIT licence for Files: *"
for licence in $(sed -n 's/^License: //p' "$copyright" | sort -u); do
  grep -qx "License: $licence" <(awk '/^$/{p=1;next} p&&/^License: /{print; p=0}' "$copyright") \
    || fail "the copyright file names licence $licence but holds no text for it"
done

# The changelog as dpkg reads it: its newest entry is this version.
gzip -dc "$prefix/share/doc/kovalin/changelog.gz" >"$tmp/changelog"
if changelog_version=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version); then
  [ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is $changelog_version, not $version"
else
  fail "dpkg-parsechangelog cannot read share/doc/kovalin/changelog.gz"
fi

# The Debian package: the same copyright file, the thumbnailer with its entry, a description
# naming what Kovalin does, and nothing lintian counts as an error.
if [ -f "$build/CPackConfig.cmake" ]; then
  "$(dirname "$cmake")/cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/package" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log"; fail "cpack fails"; }
  deb=$(ls "$tmp"/package/kovalin_*.deb 2>/dev/null | head -n1)
  contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
  for file in usr/share/doc/kovalin/copyright usr/share/thumbnailers/kovalin.thumbnailer usr/bin/kovalin-thumbnailer; do
    grep -q " \./$file\$" <<<"$contents" || fail "the package holds no $file"
  done
  description=$(dpkg-deb -f "$deb" Description)
  for word in FLI FLC info export anim pack; do
    grep -qw -- "$word" <<<"$description" || fail "the package's description does not name $word"
  done
  if command -v lintian >/dev/null; then
    # Its exit status also counts warnings; the errors are the lines tagged E.
    lintian_report=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
    if grep -q '^E: ' <<<"$lintian_report"; then fail "lintian reports errors on the package:"; echo "$lintian_report"; fi
  else
    fail "lintian is not installed (scripts/install-deps installs it)"
  fi
fi

# make uninstall after make install, twice over, into a prefix where some of the directories
# and an unrelated file exist already: only what the installs made goes.
prefix=$tmp/local
mkdir -p "$prefix/bin" "$prefix/share/man/man1"
echo keep >"$prefix/bin/other-program"
export KOVALIN_INSTALL_RECORD=$tmp/record/install_record.txt
mkdir -p "$tmp/record"
install_into "$prefix"
install_into "$prefix"
unset KOVALIN_INSTALL_RECORD
make --no-print-directory -s -f "$source/Makefile" uninstall BUILD="$tmp/record" >/dev/null \
  || fail "make uninstall fails"
diff -u <(printf '%s\n' . ./bin ./bin/other-program ./share ./share/man ./share/man/man1) \
        <(cd "$prefix" && find . | LC_ALL=C sort) \
  || fail "make uninstall leaves a different tree than the one before the install (- before, + after)"
[ ! -e "$tmp/record/install_record.txt" ] || fail "make uninstall keeps its record"

[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "install tree OK"
