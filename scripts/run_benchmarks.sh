#!/usr/bin/env bash
# Builds the tree-refresh benchmarks in Release and runs them, then prints each
# pair (populate_tree and the floor on the same database) with their ratio.
#   scripts/run_benchmarks.sh                                    every size
#   scripts/run_benchmarks.sh --benchmark_filter='notes:1000/'   the benchmark's own options
#   scripts/run_benchmarks.sh --benchmark_repetitions=3          the table shows medians
# PATHWICK_BENCH_BUILD_DIR picks the build directory (default build-benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${PATHWICK_BENCH_BUILD_DIR:-build-benchmarks}"
scripts/install_deps.sh --tests
cmake --preset benchmarks -B "$build_dir" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target bench_populate_tree

results=$(mktemp)
trap 'rm -f "$results"' EXIT
"$build_dir/bench/bench_populate_tree" --benchmark_out="$results" --benchmark_out_format=csv "$@"

python3 bench/results_table.py "$results"
