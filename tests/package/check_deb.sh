#!/usr/bin/env bash
# Builds the Debian package from the build tree, checks its fields and
# contents, and runs lintian on it: any error (an E: line) fails.
#   check_deb.sh BUILD_DIR MAKE_DEB_SCRIPT
set -euo pipefail
build_dir=$1
make_deb=$2
source "$(dirname "$0")/scratch_home.sh"

deb=$(bash "$make_deb" "$build_dir" "$scratch/out" 2>cpack.log) || {
  cat cpack.log >&2
  fail "the package was not built"
  finish
}

check_fields() {
  local field expected actual
  while IFS='|' read -r field expected; do
    actual=$(dpkg-deb -f "$deb" "$field")
    [[ "$actual" == $expected ]] || fail "$field is '$actual', not like '$expected'"
  done <<'FIELDS'
Package|pathwick
Version|0.1.0-*
Section|utils
Priority|optional
Maintainer|?*<?*@?*>
Description|?*
Depends|*libqt6widgets6*
Recommends|qt6-wayland, xdg-utils
FIELDS
}

check_contents() {
  local listing
  listing=$(dpkg-deb -c "$deb")
  local path
  for path in ./usr/lib/pathwick/pathwick ./usr/lib/pathwick/pathwick_icon.ico \
    ./usr/share/applications/pathwick.desktop ./usr/share/pathwick/autostart/pathwick.desktop \
    ./usr/share/doc/pathwick/copyright \
    ./usr/share/doc/pathwick/changelog.Debian.gz ./usr/share/man/man1/pathwick.1.gz \
    ./usr/share/icons/hicolor/16x16/apps/pathwick.png \
    ./usr/share/icons/hicolor/256x256/apps/pathwick.png; do
    grep -q " $path\$" <<<"$listing" || fail "the package lacks $path"
  done
  grep -q ' \./usr/bin/pathwick -> \.\./lib/pathwick/pathwick$' <<<"$listing" ||
    fail "the package lacks the launcher link"
  if grep -v ' root/root ' <<<"$listing" | grep -q .; then
    fail "files not owned by root"
  fi
}

check_stripped() {
  dpkg-deb -x "$deb" unpacked
  file -b unpacked/usr/lib/pathwick/pathwick | grep -q ', stripped' ||
    fail "the program is not stripped: $(file -b unpacked/usr/lib/pathwick/pathwick)"
}

run_lintian() {
  local status=0
  lintian --display-info --fail-on error "$deb" >lintian.log 2>&1 || status=$?
  cat lintian.log
  if grep -q '^E: ' lintian.log; then
    fail "lintian reports errors"
  elif ((status != 0)); then
    fail "lintian failed with status $status"
  fi
}

echo "package: $deb"
check_fields
check_contents
check_stripped
run_lintian
finish
