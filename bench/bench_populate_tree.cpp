// How long a full tree refresh takes on large databases, beside the least the
// same refresh can cost (floor_refresh.h). Pairs share a name after the
// prefix: BM_PopulateTree/notes:N/groups:G and BM_Floor/notes:N/groups:G.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "floor_refresh.h"
#include "notes_database.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"

namespace pathwick::bench {
namespace {

DatabaseShape shape_of(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

int tree_rows(QTreeWidget& tree) {
    int rows = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) ++rows;
    return rows;
}

// Both halves of a pair must build the whole tree, or the comparison means nothing.
void check_rows(benchmark::State& state, QTreeWidget& tree) {
    const int rows = tree_rows(tree);
    state.counters["rows"] = rows;
    if (rows != expected_tree_rows(shape_of(state))) {
        state.SkipWithError(("the tree has " + std::to_string(rows) + " rows").c_str());
    }
}

// The refresh runs from an event handler; let the event loop turn between two,
// outside the measured time, as it does in the program.
void turn_event_loop(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

// Starts the program without its start-up notes (a missing icon) on stdout,
// which would break up the benchmark's table.
PathWickApp& start_quietly(testing::AppHarness& harness) {
    std::ostringstream discarded;
    std::streambuf* const old = std::cout.rdbuf(discarded.rdbuf());
    PathWickApp& app = harness.start();
    std::cout.rdbuf(old);
    return app;
}

void BM_PopulateTree(benchmark::State& state) {
    testing::AppHarness harness;
    fill_database(harness.db().handle(), shape_of(state));
    PathWickApp& app = start_quietly(harness);
    for (auto _ : state) {
        app.populate_tree();
        turn_event_loop(state);
    }
    check_rows(state, *app.tree);
}

void BM_Floor(benchmark::State& state) {
    testing::TempHome env;
    testing::FixtureDb db(env.db_path());
    db.create_schema();
    fill_database(db.handle(), shape_of(state));
    QTreeWidget tree;
    tree.setColumnCount(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor_refresh(db.handle(), tree));
        turn_event_loop(state);
    }
    check_rows(state, tree);
}

// Fewer rounds for the large databases: one refresh there takes seconds.
int iterations_for(int notes) {
    return notes <= 1000 ? 20 : notes <= 10000 ? 5 : 2;
}

void register_pairs() {
    for (const int notes : {1000, 10000, 50000}) {
        for (const int groups : {10, 100}) {
            for (const auto& [name, function] : {std::pair{"BM_PopulateTree", &BM_PopulateTree},
                                                 std::pair{"BM_Floor", &BM_Floor}}) {
                benchmark::RegisterBenchmark(name, function)
                    ->Args({notes, groups})
                    ->ArgNames({"notes", "groups"})
                    ->Iterations(iterations_for(notes))
                    ->Unit(benchmark::kMillisecond)
                    // The program's queries run on its database thread.
                    ->UseRealTime();
            }
        }
    }
}

}  // namespace
}  // namespace pathwick::bench

int main(int argc, char** argv) {
    // Before QApplication: no display, no session bus, no accessibility bridge.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    qputenv("NO_AT_BRIDGE", "1");
    if (QFileInfo::exists(pathwick::bench::kAbsentHome)) {
        std::fprintf(stderr, "%s exists; the generated paths must not\n",
                     pathwick::bench::kAbsentHome);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QApplication application(argc, argv);
    pathwick::bench::register_pairs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
