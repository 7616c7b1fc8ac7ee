#!/usr/bin/env bash
# Start-up, memory and hotkey figures: pathwick on a generated database
# (50,000 notes in 100 groups unless told) and on an empty one, beside a Qt
# program with only a tray icon and one holding a bare tree of the same rows;
# median of 5 runs each, every run in its own Xvfb session. The show figures
# run until the program answers again, not until its window maps.
#   scripts/e2e/measure_startup.sh [BUILD_DIR] [e2e_figures options:
#       --runs N --notes N --groups G --program PATH]
# Builds what it needs in BUILD_DIR (default build-figures) first.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/build_dir.sh

build_dir="${1:-build-figures}"
shift || true
prepare_build_dir "$build_dir"
cmake -G Ninja -S . -B "$build_dir" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target e2e_figures >/dev/null
"$build_dir/tests/e2e/e2e_figures" "$@"
