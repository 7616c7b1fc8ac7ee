#!/usr/bin/python3
"""Prints the tree-refresh benchmarks' CSV (Google Benchmark's --benchmark_out)
as a table: each shape's populate_tree beside its floor, with their ratio.

    results_table.py RESULTS.csv

Rows are named BM_PopulateTree/notes:N/groups:G/iterations:I/real_time, with
_mean, _median, ... after it for repetitions; a median replaces single runs.
"floor" is the lesser of the two floors (one statement for all groups, one
per group); both ratios are against it. "ui cpu" is populate_tree's time on
the calling (GUI) thread alone: the queries run on the database thread.
"""
import csv
import sys


def read_rows(path):
    """The rows after the CSV's header line; the benchmark's context comes before it."""
    with open(path, newline="") as results:
        lines = results.read().splitlines()
    for at, line in enumerate(lines):
        if line.startswith("name,"):
            return list(csv.DictReader(lines[at:]))
    return []


def shown(value):
    if value is None:
        return "-"
    return value if value == "error" else f"{float(value):.1f}"


def ratio(part, whole):
    try:
        part, whole = float(part), float(whole)
    except (TypeError, ValueError):
        return "-"
    return f"{part / whole:.2f}" if part > 0 and whole > 0 else "-"


def as_number(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def main(path):
    times, cpus = {}, {}
    shapes, saves = [], []
    unit = ""
    for row in read_rows(path):
        name = row["name"]
        # Of the aggregates of repetitions only the median is kept.
        if name.endswith(("_mean", "_stddev", "_cv")):
            continue
        slot = "median" if name.endswith("_median") else "single"
        bench, notes, groups = name.split("/")[:3]
        key = (notes.removeprefix("notes:"), groups.removeprefix("groups:"))
        order = saves if bench == "BM_SaveNote" else shapes
        if key not in order:
            order.append(key)
        failed = row.get("error_occurred") == "true"
        times[bench, key, slot] = "error" if failed else row["real_time"]
        cpus[bench, key, slot] = "error" if failed else row["cpu_time"]
        unit = row["time_unit"]

    def pick(table, bench, key):
        return table.get((bench, key, "median"), table.get((bench, key, "single")))

    columns = "{:>7} {:>7} {:>14} {:>14} {:>9} {:>11} {:>7} {:>9} {:>12}"
    print()
    print(columns.format("notes", "groups", "populate_tree", "per-group req", "floor",
                         "floor/group", "ratio", "per-group", "ui cpu"))
    print(columns.format("", "", unit, unit, unit, unit, "", "ratio", unit))
    for key in shapes:
        populate = pick(times, "BM_PopulateTree", key)
        per_group = pick(times, "BM_RequestPerGroup", key)
        floor = pick(times, "BM_Floor", key)
        floor_per_group = pick(times, "BM_FloorPerGroup", key)
        one, each = as_number(floor), as_number(floor_per_group)
        least = floor_per_group if each is not None and (one is None or each < one) else floor
        print(columns.format(*key, shown(populate), shown(per_group), shown(floor),
                             shown(floor_per_group), ratio(populate, least),
                             ratio(per_group, least),
                             shown(pick(cpus, "BM_PopulateTree", key))))
    if saves:
        print()
        print("{:>7} {:>7} {:>24}".format("notes", "groups", "save to row in tree " + unit))
    for key in saves:
        print("{:>7} {:>7} {:>24}".format(*key, shown(pick(times, "BM_SaveNote", key))))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: results_table.py RESULTS.csv")
    main(sys.argv[1])
