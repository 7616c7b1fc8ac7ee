#!/usr/bin/python3
"""Prints the tree benchmarks' CSV (Google Benchmark's --benchmark_out) as two
tables: each shape's fill, show after a hide (with its longest turn of the
event loop, and the longest hide) and the process's resident growth (per
tree row too) beside the lean floor measured in the same run, with ratios;
then one change of each kind beside the store's write alone that it makes.

    results_table.py RESULTS.csv

Rows are named BM_Fill/notes:N/groups:G/iterations:I/real_time, with _mean,
_median, ... after it for repetitions; a median replaces single runs. "gui
cpu" is the change's time on the calling (GUI) thread: the statements run on
the database thread.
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


def as_number(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def shown(value):
    number = as_number(value)
    if number is None:
        return "error" if value == "error" else "-"
    return f"{number:.1f}"


def ratio(part, whole):
    part, whole = as_number(part), as_number(whole)
    return f"{part / whole:.2f}" if part and whole else "-"


def difference(part, whole):
    part, whole = as_number(part), as_number(whole)
    return f"{part - whole:.1f}" if part is not None and whole is not None else "-"


class Results:
    def __init__(self, path):
        self.values = {}
        self.shapes = []
        self.changes = []
        self.unit = ""
        for row in read_rows(path):
            name = row["name"]
            # Of the aggregates of repetitions only the median is kept.
            if name.endswith(("_mean", "_stddev", "_cv")):
                continue
            slot = "median" if name.endswith("_median") else "single"
            bench, notes, groups = name.split("/")[:3]
            key = (notes.removeprefix("notes:"), groups.removeprefix("groups:"))
            if key not in self.shapes:
                self.shapes.append(key)
            if bench.startswith("BM_Change_"):
                change = bench.removeprefix("BM_Change_")
                if change not in self.changes:
                    self.changes.append(change)
            failed = row.get("error_occurred") == "true"
            for column in ("real_time", "cpu_time", "tree_MB", "row_B", "slowest_ms", "hide_ms",
                           "first_key_ms", "clear_ms", "folded_MB"):
                self.values[bench, key, column, slot] = "error" if failed else row.get(column)
            self.unit = row["time_unit"]

    def get(self, bench, key, column="real_time"):
        single = self.values.get((bench, key, column, "single"))
        return self.values.get((bench, key, column, "median"), single)


def main(path):
    results = Results(path)
    unit = results.unit
    columns = ("{:>7} {:>6} {:>8} {:>8} {:>6} {:>10} {:>6} {:>9} {:>6} {:>8} {:>8} {:>6} {:>7}"
               " {:>7} {:>8} {:>8} {:>8} {:>8}")
    print()
    print(columns.format("notes", "groups", "fill", "floor", "ratio", "show/hide", "ratio",
                         "show turn", "hide", "tree MB", "floor MB", "ratio", "row B",
                         "floor B", "read", "floor rd", "find key", "slowest"))
    print(columns.format("", "", unit, unit, "", unit, "", "ms", "ms", "", "", "", "", "", unit,
                         unit, unit, "ms"))
    for key in results.shapes:
        fill = results.get("BM_Fill", key)
        floor = results.get("BM_LeanFloor", key)
        show = results.get("BM_ShowAfterHide", key)
        tree_mb = results.get("BM_Fill", key, "tree_MB")
        floor_mb = results.get("BM_LeanFloor", key, "tree_MB")
        print(columns.format(*key, shown(fill), shown(floor), ratio(fill, floor), shown(show),
                             ratio(show, floor),
                             shown(results.get("BM_ShowAfterHide", key, "slowest_ms")),
                             shown(results.get("BM_ShowAfterHide", key, "hide_ms")),
                             shown(tree_mb), shown(floor_mb), ratio(tree_mb, floor_mb),
                             shown(results.get("BM_Fill", key, "row_B")),
                             shown(results.get("BM_LeanFloor", key, "row_B")),
                             shown(results.get("BM_ReadTree", key)),
                             shown(results.get("BM_LeanRead", key)),
                             shown(results.get("BM_FindKeystroke", key)),
                             shown(results.get("BM_FindKeystroke", key, "slowest_ms"))))
    print_find_table(results)
    if not results.changes:
        return
    columns = "{:>7} {:>6} {:>20} {:>8} {:>8} {:>14} {:>8}"
    print()
    print(columns.format("notes", "groups", "change", "action", "write", "action-write",
                         "gui cpu"))
    print(columns.format("", "", "", unit, unit, unit, unit))
    for key in results.shapes:
        for change in results.changes:
            action = results.get("BM_Change_" + change, key)
            write = results.get("BM_Write_" + change, key)
            print(columns.format(*key, change, shown(action), shown(write),
                                 difference(action, write),
                                 shown(results.get("BM_Change_" + change, key, "cpu_time"))))


def print_find_table(results):
    """The find's keys beside its floor (BM_FindFloor): the mean key, the
    first letter, the clearing and the slowest key, and what the folded texts
    take."""
    shapes = [key for key in results.shapes if results.get("BM_FindFloor", key) is not None]
    if not shapes:
        return
    columns = "{:>7} {:>6} {:>8} {:>8} {:>6} {:>9} {:>8} {:>8} {:>8} {:>8} {:>8} {:>9}"
    print()
    print(columns.format("notes", "groups", "find key", "floor", "ratio", "first key", "floor",
                         "clear", "floor", "slowest", "floor", "folded MB"))
    print(columns.format("", "", "ms", "ms", "", "ms", "ms", "ms", "ms", "ms", "ms", ""))
    for key in shapes:
        find = results.get("BM_FindKeystroke", key)
        floor = results.get("BM_FindFloor", key)
        print(columns.format(
            *key, shown(find), shown(floor), ratio(find, floor),
            *(shown(results.get(bench, key, column))
              for column in ("first_key_ms", "clear_ms", "slowest_ms")
              for bench in ("BM_FindKeystroke", "BM_FindFloor")),
            shown(results.get("BM_FindFloor", key, "folded_MB"))))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: results_table.py RESULTS.csv")
    main(sys.argv[1])
