#!/usr/bin/env bash
# Builds pathwick's Debian package from a configured and built build tree and
# prints the package's absolute path as the only line on standard output;
# cpack's own messages go to standard error.
#   packaging/make_deb.sh BUILD_DIR OUT_DIR
set -euo pipefail

if (($# != 2)); then
  echo "usage: make_deb.sh BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build_dir=$(realpath "$1")
mkdir -p "$2"
out_dir=$(realpath "$2")

if [[ ! -f "$build_dir/CPackConfig.cmake" ]]; then
  echo "make_deb.sh: $build_dir is not a configured pathwick build tree" >&2
  exit 1
fi

# Only this run's package may be found below.
rm -f "$out_dir"/pathwick_*.deb
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out_dir" >&2

shopt -s nullglob
packages=("$out_dir"/pathwick_*.deb)
if ((${#packages[@]} != 1)); then
  echo "make_deb.sh: expected one package in $out_dir, found ${#packages[@]}" >&2
  exit 1
fi
echo "${packages[0]}"
