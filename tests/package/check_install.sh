#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks the layout.
#   check_install.sh BUILD_DIR BUILT_ICON
set -euo pipefail
build_dir=$1
built_icon=$2
source "$(dirname "$0")/scratch_home.sh"

prefix="$scratch/prefix"
cmake --install "$build_dir" --prefix "$prefix" >install.log 2>&1 || {
  cat install.log >&2
  fail "cmake --install failed"
  finish
}

check_program_and_icon() {
  local dir="$1/lib/pathwick"
  [[ -f "$dir/pathwick" && -x "$dir/pathwick" ]] || fail "no executable $dir/pathwick"
  cmp -s "$built_icon" "$dir/pathwick_icon.ico" || fail "$dir/pathwick_icon.ico is not the built icon"
}

# The program finds its icon through /proc/self/exe, which the kernel resolves
# through the launcher link to the real program; readlink -f does the same.
check_launcher() {
  local launcher="$1/bin/pathwick"
  [[ -L "$launcher" ]] || { fail "$launcher is not a symlink"; return; }
  [[ $(readlink "$launcher") != /* ]] || fail "$launcher points to an absolute path"
  [[ $(readlink -f "$launcher") == $(realpath "$1/lib/pathwick/pathwick") ]] ||
    fail "$launcher resolves to $(readlink -f "$launcher")"
}

check_desktop_entry() {
  local entry="$1/share/applications/pathwick.desktop"
  [[ -f "$entry" ]] || { fail "no $entry"; return; }
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
  local key
  # From the menu: the running copy's window, never a second copy.
  for key in Type=Application Name=pathwick 'Exec=pathwick --show' Icon=pathwick Terminal=false \
    'Categories=Utility;'; do
    grep -qxF "$key" "$entry" || fail "$entry lacks $key"
  done
  # At login: started hidden, and not listed in the menu.
  local autostart="$1/share/pathwick/autostart/pathwick.desktop"
  [[ -f "$autostart" ]] || { fail "no $autostart"; return; }
  desktop-file-validate "$autostart" || fail "desktop-file-validate rejects $autostart"
  for key in Type=Application Name=pathwick Exec=pathwick NoDisplay=true; do
    grep -qxF "$key" "$autostart" || fail "$autostart lacks $key"
  done
  grep -q '^Comment=.' "$entry" || fail "$entry has no Comment"
  # The action a desktop offers beside the launcher, and that users bind a key to.
  grep -qxF 'Actions=toggle;' "$entry" || fail "$entry lists no toggle action"
  sed -n '/^\[Desktop Action toggle\]$/,/^\[/p' "$entry" | grep -qxF 'Exec=pathwick --toggle' ||
    fail "$entry has no action running pathwick --toggle"
  sed -n '/^\[Desktop Action toggle\]$/,/^\[/p' "$entry" | grep -qxF 'Name=Show or Hide' ||
    fail "$entry names its toggle action otherwise"
}

check_theme_icons() {
  local side png
  for side in 16 32 48 64 128 256; do
    png="$1/share/icons/hicolor/${side}x${side}/apps/pathwick.png"
    [[ -f "$png" ]] || { fail "no $png"; continue; }
    file -b "$png" | grep -q "^PNG image data, $side x $side, 8-bit/color RGBA" ||
      fail "$png is $(file -b "$png")"
  done
}

check_documents() {
  local doc="$1/share/doc/pathwick"
  grep -q 'Copyright 2026 the pathwick developers' "$doc/copyright" || fail "no copyright notice"
  gzip -t "$doc/changelog.Debian.gz" || fail "changelog.Debian.gz is not gzip"
  gzip -t "$1/share/man/man1/pathwick.1.gz" || fail "pathwick.1.gz is not gzip"
  # What a user looks the program up for: its options, its files, the hotkey, Wayland.
  local page section word
  page=$(zcat "$1/share/man/man1/pathwick.1.gz")
  for section in OPTIONS FILES HOTKEY WAYLAND; do
    grep -qx "\.SH $section" <<<"$page" || fail "the manual page has no $section section"
  done
  for word in '\\-\\-toggle' '\\-\\-show' '\\-\\-help' '\\-\\-version' pathwick_settings.json pathwick.db; do
    grep -q -- "$word" <<<"$page" || fail "the manual page does not mention $word"
  done
}

check_tree() {
  check_program_and_icon "$1"
  check_launcher "$1"
  check_desktop_entry "$1"
  check_theme_icons "$1"
  check_documents "$1"
}

check_tree "$prefix"
# The relative launcher link keeps working when the whole tree moves.
mv "$prefix" "$scratch/moved"
check_launcher "$scratch/moved"
finish
