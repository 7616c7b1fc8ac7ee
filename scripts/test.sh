#!/usr/bin/env bash
# Installs what is missing (test tools too), builds everything and runs every
# test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_deps.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build build --parallel "$(nproc)"
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
