#!/usr/bin/env bash
# Installs what is missing (test tools too), builds everything and runs every
# test through CTest: the Linux build's first, then the unit and widget tests
# under the sanitizers and built with clang, then the Windows build's under
# wine (its Qt is built once into a cache, see scripts/build_windows.sh). A
# step that fails does not hide the later ones' results; the script fails if
# any did.
#
#   scripts/test.sh           every test
#   scripts/test.sh --quick   the unit and widget tests only (CTest labels),
#                             no X server, no packaging, no Windows build;
#                             it installs only what those need
# Every build folder (build, build-sanitize, build-clang, build-windows) is
# kept between runs, so that a second run builds only what changed.
# Installing packages needs root: run it as root, or as a user with sudo
# (scripts/install_deps.sh asks sudo, or says what to install).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh

quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

if $quick; then
  scripts/install_deps.sh --quick
else
  scripts/install_deps.sh --tests
fi

# Every build of a full run goes through ccache when it is there, its cache
# outside the checkout: a fresh clone on a machine that built before compiles
# little. Paths are taken relative to the checkout, so another clone's objects
# serve too.
if ! $quick && command -v ccache >/dev/null; then
  export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/pathwick/ccache"
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=6G
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

status=0
failed=()
fail() { status=1; failed+=("$1"); }
ctest_run() { ctest --parallel "$(nproc)" "$@" || fail "ctest $*"; }

prepare_build_dir build
if $quick; then
  cmake --preset test >/dev/null
  cmake --build --preset test --parallel "$(nproc)"
  ctest_run --preset test -L 'unit|widget'
  exit "$status"
fi

# The Linux build and its tests first: the Windows tests' bundle is given to
# it only once the Windows build has made one.
cmake --preset test -DPATHWICK_WINDOWS_BUNDLE= >/dev/null
cmake --build --preset test --parallel "$(nproc)"
ctest_run --preset test -LE 'wine|bench'

for preset in sanitize clang; do
  prepare_build_dir "build-$preset"
  if cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" --parallel "$(nproc)"; then
    ctest_run --preset "$preset"
  else
    fail "the $preset build"
  fi
done

# Wine's start-up is heavy: the wine tests run after the timing-sensitive
# X tests, not beside them.
if PATHWICK_WINDOWS_BUILD_DIR=$PWD/build-windows scripts/build_windows.sh --tests; then
  cmake --preset test -DPATHWICK_WINDOWS_BUNDLE="$PWD/build-windows/bundle/pathwick" >/dev/null
  cmake --build --preset test --parallel "$(nproc)"
  ctest_run --preset test -L wine
  ctest_run --test-dir build-windows --output-on-failure --timeout 300
else
  fail "the Windows build (scripts/build_windows.sh --tests)"
fi

if ((status != 0)); then
  printf 'pathwick: failed: %s\n' "${failed[@]}" >&2
fi
exit "$status"
