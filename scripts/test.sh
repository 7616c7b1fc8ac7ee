#!/usr/bin/env bash
# Installs what is missing (test tools too), builds everything and runs every
# test through CTest: the Linux build's, then the Windows build's under wine
# (its Qt is built once into a cache, see scripts/build_windows.sh).
#
#   scripts/test.sh           every test
#   scripts/test.sh --quick   the unit and widget tests only (CTest labels),
#                             no X server, no packaging, no Windows build;
#                             it installs only what those need
# Installing packages needs root: run it as root, or as a user with sudo
# (scripts/install_deps.sh asks sudo, or says what to install).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh

labels=()
quick=false
case "${1:-}" in
  "") ;;
  --quick) labels=(-L 'unit|widget'); quick=true ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

if $quick; then
  scripts/install_deps.sh --quick
else
  scripts/install_deps.sh --tests
fi
windows_bundle=()
if ! $quick; then
  PATHWICK_WINDOWS_BUILD_DIR=$PWD/build-windows scripts/build_windows.sh --tests
  windows_bundle=(-DPATHWICK_WINDOWS_BUNDLE="$PWD/build-windows/bundle/pathwick")
fi
prepare_build_dir build
cmake --preset test "${windows_bundle[@]}" >/dev/null
cmake --build --preset test --parallel "$(nproc)"

status=0
ctest_run() { ctest --parallel "$(nproc)" "$@" || status=$?; }
if $quick; then
  ctest_run --preset test "${labels[@]}"
else
  # Wine's start-up is heavy: the wine tests run after the timing-sensitive
  # X tests, not beside them.
  ctest_run --preset test -LE 'wine|bench'
  ctest_run --preset test -L wine
  ctest_run --test-dir build-windows --output-on-failure --timeout 300
fi
exit "$status"
