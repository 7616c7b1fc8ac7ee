#!/usr/bin/env bash
# Installs what is missing (test tools too), builds everything and runs every
# test through CTest.
#
#   scripts/test.sh           every test
#   scripts/test.sh --quick   the unit and widget tests only (CTest labels),
#                             no X server, no packaging
set -euo pipefail
cd "$(dirname "$0")/.."

labels=()
case "${1:-}" in
  "") ;;
  --quick) labels=(-L 'unit|widget') ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

scripts/install_deps.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build --parallel "$(nproc)"
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "${labels[@]}"
