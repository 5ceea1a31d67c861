#!/bin/sh
# Builds the Debian package into a temporary directory and takes it apart as
# a user would: its files and their modes, its control fields (no
# dependencies: the binary is static), the packaged binary stripped, static
# and giving the example's exact output, and lintian's verdict where lintian
# is installed. Then checks what plain `cmake --install` puts in a prefix.
# Nothing is left in the source tree.
# Usage: package_test.sh CPACK CMAKE BUILD_DIR BUILT_BINARY SOURCE_DIR VERSION
set -eu
cpack=$1 cmake=$2 build=$3 built=$4 source=$5 version=$6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "package_test: $*" >&2
  exit 1
}

# expect WHAT EXPECTED ACTUAL
expect() {
  [ "$2" = "$3" ] || fail "$1: expected
[$2]
got
[$3]"
}

# expect_binary WHAT PATH: stripped and statically linked, as `file` says.
expect_binary() {
  kind=$(file -b "$2")
  case $kind in
    *"not stripped"*) fail "$1 is not stripped: $kind" ;;
    *stripped*) ;;
    *) fail "$1: file does not say whether it is stripped: $kind" ;;
  esac
  case $kind in
    *"statically linked"*) ;;
    *) fail "$1 is not statically linked: $kind" ;;
  esac
}

arch=$(dpkg --print-architecture)
(cd "$tmp" && "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
deb=$tmp/out/flippath_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$tmp/out")"

# The files (directories aside), with their modes and owners.
expect "dpkg-deb -c" "-rwxr-xr-x root/root ./usr/bin/flippath
-rw-r--r-- root/root ./usr/share/doc/flippath/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/flippath/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/flippath
-rw-r--r-- root/root ./usr/share/man/man1/flippath.1.gz" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort -k 3)"

# The control fields; a field the package must not have reads as empty.
info=$(dpkg-deb -I "$deb")
case $info in
  *" control "*" md5sums "*) ;;
  *) fail "dpkg-deb -I lists no control and md5sums: $info" ;;
esac
while IFS='|' read -r field value; do
  expect "field $field" "$value" "$(dpkg-deb -f "$deb" "$field")"
done <<EOF
Package|flippath
Version|$version
Architecture|$arch
Section|utils
Priority|optional
Maintainer|The flippath authors <noreply@flippath.invalid>
Depends|
Pre-Depends|
Recommends|
Homepage|
EOF
case $info in
  *"Depends:"* | *"Homepage:"*) fail "dpkg-deb -I shows a dependency or a homepage: $info" ;;
esac
description=$(dpkg-deb -f "$deb" Description)
expect "synopsis" "count the ways through a row of cubes that flip back to their start label" \
  "$(echo "$description" | head -n 1)"
case $(echo "$description" | sed -n 2p) in
  " flippath reads a row of cubes"*) ;;
  *) fail "the description has no paragraph on what the program does: $description" ;;
esac

# The packaged files themselves.
dpkg-deb -x "$deb" "$tmp/root"
cmp "$source/LICENSE" "$tmp/root/usr/share/doc/flippath/copyright" || fail "copyright is not LICENSE"
gzip -dc "$tmp/root/usr/share/man/man1/flippath.1.gz" | cmp "$source/flippath.1" - ||
  fail "the packaged man page is not flippath.1"
expect "changelog's first line" "flippath ($version) unstable; urgency=medium" \
  "$(gzip -dc "$tmp/root/usr/share/doc/flippath/changelog.gz" | head -n 1)"
expect_binary "the packaged binary" "$tmp/root/usr/bin/flippath"
printf 'A16\n1\nA24\n1\nA35\n1\nA42\n1\nA53\n1\nA61\n1\n6\n' >"$tmp/expected"
"$tmp/root/usr/bin/flippath" <"$source/examples/two-cubes.txt" >"$tmp/output" ||
  fail "the packaged binary failed on examples/two-cubes.txt"
cmp "$tmp/expected" "$tmp/output" || fail "the packaged binary's output: $(cat "$tmp/output")"

# The build's own binary keeps its symbols for the profilers.
case $(file -b "$built") in
  *"not stripped"*) ;;
  *) fail "$built is stripped: $(file -b "$built")" ;;
esac

if command -v lintian >/dev/null; then
  lintian "$deb" >"$tmp/lintian.log" 2>&1 || { cat "$tmp/lintian.log" >&2; fail "lintian reports errors"; }
  cat "$tmp/lintian.log"
else
  echo "lintian not found: its check is skipped"
fi

# Plain `cmake --install`: the stripped binary and the man page as it is.
"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
expect "cmake --install" "$tmp/prefix/bin/flippath
$tmp/prefix/share/man/man1/flippath.1" "$(find "$tmp/prefix" ! -type d | sort)"
expect_binary "the installed binary" "$tmp/prefix/bin/flippath"
cmp "$source/flippath.1" "$tmp/prefix/share/man/man1/flippath.1" || fail "the installed man page is not flippath.1"
echo "package_test: $(basename "$deb") and cmake --install as expected"
