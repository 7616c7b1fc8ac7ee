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
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target bench_populate_tree

results=$(mktemp)
trap 'rm -f "$results"' EXIT
"$build_dir/bench/bench_populate_tree" --benchmark_out="$results" --benchmark_out_format=csv "$@"

# Rows are named BM_PopulateTree/notes:N/groups:G/iterations:I/real_time, with
# _mean, _median, ... after it for repetitions; a median replaces single runs.
# "ui cpu" is populate_tree's time on the calling (GUI) thread alone: the
# queries run on the database thread.
awk -F, '
  function strip(text) { gsub(/"/, "", text); return text }
  function shown(value) {
    return value == "" ? "-" : value == "error" ? value : sprintf("%.1f", value)
  }
  /^name,/ { for (i = 1; i <= NF; ++i) column[strip($i)] = i; next }
  !("name" in column) { next }
  {
    count_parts = split(strip($1), part, "/")
    key = part[2] "/" part[3]
    kind = part[count_parts]
    if (kind ~ /_/ && kind !~ /_median$/) next
    if (!(key in seen)) { seen[key] = 1; order[++count] = key }
    failed = strip($column["error_occurred"]) == "true"
    real = failed ? "error" : $column["real_time"]
    cpu = failed ? "error" : $column["cpu_time"]
    slot = (kind ~ /_median$/) ? "median" : "single"
    time[part[1], key, slot] = real
    if (part[1] == "BM_PopulateTree") ui_cpu[key, slot] = cpu
    unit = strip($column["time_unit"])
  }
  function pick(bench, key) {
    if ((bench, key, "median") in time) return time[bench, key, "median"]
    return time[bench, key, "single"]
  }
  END {
    printf "\n%7s %7s %16s %11s %7s %14s\n", "notes", "groups", "populate_tree " unit,
           "floor " unit, "ratio", "ui cpu " unit
    for (i = 1; i <= count; ++i) {
      key = order[i]
      split(key, shape, "/"); sub(/notes:/, "", shape[1]); sub(/groups:/, "", shape[2])
      p = pick("BM_PopulateTree", key)
      f = pick("BM_Floor", key)
      c = ((key, "median") in ui_cpu) ? ui_cpu[key, "median"] : ui_cpu[key, "single"]
      ratio = (p + 0 > 0 && f + 0 > 0) ? sprintf("%.2f", p / f) : "-"
      printf "%7s %7s %16s %11s %7s %14s\n", shape[1], shape[2], shown(p), shown(f), ratio, shown(c)
    }
  }' "$results"
