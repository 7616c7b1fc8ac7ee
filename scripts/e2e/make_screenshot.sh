#!/usr/bin/env bash
# Retakes docs/screenshot.png (the main window with a few notes and groups
# beside the docked tray icon, in a private Xvfb session) and docs/find.png
# (the same window narrowed by the find field).
#   scripts/e2e/make_screenshot.sh [BUILD_DIR]   (default build-figures)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/build_dir.sh

build_dir="${1:-build-figures}"
prepare_build_dir "$build_dir"
cmake -G Ninja -S . -B "$build_dir" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target e2e_screenshot >/dev/null
"$build_dir/tests/e2e/e2e_screenshot" "$PWD/docs/screenshot.png" "$PWD/docs/find.png"
echo "docs/screenshot.png and docs/find.png written"
