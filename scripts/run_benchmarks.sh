#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the tree refresh, printed as
# pairs (populate_tree and the floor on the same database) with their ratio,
# then the note editor with one long paragraph beside Qt's own floor, then an
# import against its rows beside plain SQLite inserts of the same rows.
#   scripts/run_benchmarks.sh                                    every size
#   scripts/run_benchmarks.sh --benchmark_filter='notes:1000/'   the benchmark's own options
#   scripts/run_benchmarks.sh --benchmark_repetitions=3          the table shows medians
# PATHWICK_BENCH_BUILD_DIR picks the build directory (default build-benchmarks);
# the options go to the tree refresh's benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh

build_dir="${PATHWICK_BENCH_BUILD_DIR:-build-benchmarks}"
scripts/install_deps.sh --tests
prepare_build_dir "$build_dir"
cmake --preset benchmarks -B "$build_dir" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target bench_populate_tree bench_note_editor \
  bench_import

results=$(mktemp)
trap 'rm -f "$results"' EXIT
"$build_dir/bench/bench_populate_tree" --benchmark_out="$results" --benchmark_out_format=csv "$@"

python3 bench/results_table.py "$results"

# The note editor with one long paragraph, beside a bare text box and Qt's
# layout of the paragraph alone (PATHWICK_BENCH_EDITOR=0 skips it).
if [[ ${PATHWICK_BENCH_EDITOR:-1} != 0 ]]; then
  "$build_dir/bench/bench_note_editor"
fi

# An import of 1,000 to 100,000 notes, half of them in one group, beside the
# same rows parsed and inserted by plain SQLite (PATHWICK_BENCH_IMPORT=0 skips it).
if [[ ${PATHWICK_BENCH_IMPORT:-1} != 0 ]]; then
  "$build_dir/bench/bench_import"
fi
