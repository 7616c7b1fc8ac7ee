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
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DCMAKE_CXX_FLAGS= >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target bench_populate_tree

results=$(mktemp)
trap 'rm -f "$results"' EXIT
"$build_dir/bench/bench_populate_tree" --benchmark_out="$results" --benchmark_out_format=csv "$@"

# Rows are named BM_PopulateTree/notes:N/groups:G/iterations:I/real_time, with
# _mean, _median, ... after it for repetitions; a median replaces single runs.
# "floor" is the lesser of the two floors (one statement for all groups, one
# per group); both ratios are against it. "ui cpu" is populate_tree's time on
# the calling (GUI) thread alone: the queries run on the database thread.
awk -F, '
  function strip(text) { gsub(/"/, "", text); return text }
  function shown(value) {
    return value == "" ? "-" : value == "error" ? value : sprintf("%.1f", value)
  }
  function ratio(part, whole) {
    return (part + 0 > 0 && whole + 0 > 0) ? sprintf("%.2f", part / whole) : "-"
  }
  function pick(bench, key, table) {
    if ((bench, key, "median") in table) return table[bench, key, "median"]
    return table[bench, key, "single"]
  }
  /^name,/ { for (i = 1; i <= NF; ++i) column[strip($i)] = i; next }
  !("name" in column) { next }
  {
    name = strip($1)
    # Of the aggregates of repetitions only the median is kept.
    if (name ~ /_(mean|stddev|cv)$/) next
    slot = (name ~ /_median$/) ? "median" : "single"
    split(name, part, "/")
    key = part[2] "/" part[3]
    if (part[1] == "BM_SaveNote") {
      if (!(key in saved)) { saved[key] = 1; save_order[++save_count] = key }
    } else if (!(key in seen)) {
      seen[key] = 1; order[++count] = key
    }
    failed = strip($column["error_occurred"]) == "true"
    time[part[1], key, slot] = failed ? "error" : $column["real_time"]
    cpu[part[1], key, slot] = failed ? "error" : $column["cpu_time"]
    unit = strip($column["time_unit"])
  }
  function shape_of(key) {
    split(key, shape, "/"); sub(/notes:/, "", shape[1]); sub(/groups:/, "", shape[2])
  }
  END {
    printf "\n%7s %7s %14s %14s %9s %11s %7s %9s %12s\n", "notes", "groups",
           "populate_tree", "per-group req", "floor", "floor/group", "ratio", "per-group",
           "ui cpu"
    printf "%7s %7s %14s %14s %9s %11s %7s %9s %12s\n", "", "", unit, unit, unit, unit, "",
           "ratio", unit
    for (i = 1; i <= count; ++i) {
      key = order[i]
      shape_of(key)
      p = pick("BM_PopulateTree", key, time)
      r = pick("BM_RequestPerGroup", key, time)
      f = pick("BM_Floor", key, time)
      g = pick("BM_FloorPerGroup", key, time)
      least = (g != "" && g != "error" && (f == "" || f == "error" || g + 0 < f + 0)) ? g : f
      printf "%7s %7s %14s %14s %9s %11s %7s %9s %12s\n", shape[1], shape[2], shown(p), shown(r),
             shown(f), shown(g), ratio(p, least), ratio(r, least),
             shown(pick("BM_PopulateTree", key, cpu))
    }
    if (save_count) printf "\n%7s %7s %24s\n", "notes", "groups", "save to row in tree " unit
    for (i = 1; i <= save_count; ++i) {
      key = save_order[i]
      shape_of(key)
      printf "%7s %7s %24s\n", shape[1], shape[2], shown(pick("BM_SaveNote", key, time))
    }
  }' "$results"
