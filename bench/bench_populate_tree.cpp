// How long a full tree refresh takes on large databases, beside the least the
// same refresh can cost (floor_refresh.h). Rows share a name after the
// prefix: BM_PopulateTree/notes:N/groups:G, BM_Floor/notes:N/groups:G, ...
//   BM_PopulateTree     the program's refresh (one request for the whole tree)
//   BM_RequestPerGroup  the same rows as G + 3 requests (request_per_group.h)
//   BM_Floor            the least SQL through the C API into a bare tree
//   BM_FloorPerGroup    the floor with one statement per group
//   BM_SaveNote         a new path's note saved until its row is in the tree
//   BM_ReadTree         the store's read of the rows alone (NoteStore::tree_contents)
//   BM_PopulateTreeShown  the program's refresh with its window shown, laid out
//                       and painted
//   BM_ShowAfterHide    a hide that empties the tree, then the show after it
//                       until the refreshed tree is painted
//   BM_LeanFloor        the same rows read in two scans into vectors behind a
//                       lazy model, in a QTreeView, laid out and painted
//                       (lean_floor.h): the floor the program's tree can reach
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/memory_reclaim.h"
#include "db/engine/db_worker.h"
#include "floor_refresh.h"
#include "lean_floor.h"
#include "notes_database.h"
#include "request_per_group.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/main_window.h"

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

// Every variant must build the whole tree, or the comparison means nothing.
void check_rows(benchmark::State& state, QTreeWidget& tree, int extra_rows = 0) {
    const int rows = tree_rows(tree);
    state.counters["rows"] = rows;
    if (rows != expected_tree_rows(shape_of(state)) + extra_rows) {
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
PathWickApp& start_quietly(testkit::AppHarness& harness) {
    std::ostringstream discarded;
    std::streambuf* const old = std::cout.rdbuf(discarded.rdbuf());
    PathWickApp& app = harness.start();
    std::cout.rdbuf(old);
    return app;
}

std::string stored_db_path(testkit::AppHarness& harness, benchmark::State& state) {
    fill_database(harness.db().handle(), shape_of(state));
    return harness.env().db_path().string();
}

void BM_PopulateTree(benchmark::State& state) {
    testkit::AppHarness harness;
    stored_db_path(harness, state);
    PathWickApp& app = start_quietly(harness);
    for (auto _ : state) {
        app.populate_tree();
        turn_event_loop(state);
    }
    check_rows(state, *app.tree());
}

void BM_RequestPerGroup(benchmark::State& state) {
    testkit::AppHarness harness;
    const std::string db_path = stored_db_path(harness, state);
    start_quietly(harness);  // the program's schema, indexes included
    DbWorker worker(db_path);
    QTreeWidget tree;
    tree.setColumnCount(3);
    for (auto _ : state) {
        refresh_with_request_per_group(worker, tree);
        turn_event_loop(state);
    }
    check_rows(state, tree);
}

// A database of `state`'s shape on the program's schema (indexes included),
// held open by the calling thread.
class FloorDatabase {
  public:
    explicit FloorDatabase(benchmark::State& state) : db_(env_.db_path()) {
        db_.create_schema();
        fill_database(db_.handle(), shape_of(state));
    }
    sqlite3* handle() const { return db_.handle(); }

  private:
    testkit::TempHome env_;
    testkit::FixtureDb db_;
};

template <int (*Refresh)(sqlite3*, QTreeWidget&)>
void BM_FloorOf(benchmark::State& state) {
    FloorDatabase db(state);
    QTreeWidget tree;
    tree.setColumnCount(3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Refresh(db.handle(), tree));
        turn_event_loop(state);
    }
    check_rows(state, tree);
}

// The store's read of every row alone, on its worker.
void BM_ReadTree(benchmark::State& state) {
    testkit::AppHarness harness;
    stored_db_path(harness, state);
    PathWickApp& app = start_quietly(harness);
    std::size_t rows = 0;
    for (auto _ : state) {
        const TreeContents contents = app.store().tree_contents();
        rows = contents.ungrouped.size();
        for (const auto& group : contents.groups) rows += group.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Resident memory now, after freed memory went back to the system.
double resident_mb() {
    return_free_memory_to_system();
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

void BM_PopulateTreeShown(benchmark::State& state) {
    testkit::AppHarness harness;
    stored_db_path(harness, state);
    PathWickApp& app = start_quietly(harness);
    app.show_window();
    QCoreApplication::processEvents();
    app.tree()->clear();
    const double empty_mb = resident_mb();
    for (auto _ : state) {
        app.populate_tree();
        app.tree()->viewport()->repaint();
        turn_event_loop(state);
    }
    state.counters["tree_MB"] = resident_mb() - empty_mb;
    check_rows(state, *app.tree());
}

// A hide (which empties the tree, as the hotkey's does) and the show after
// it, until the refreshed tree has been painted.
void BM_ShowAfterHide(benchmark::State& state) {
    testkit::AppHarness harness;
    stored_db_path(harness, state);
    PathWickApp& app = start_quietly(harness);
    app.show_window();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        app.toggle_window();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        app.toggle_window();
        QCoreApplication::processEvents();  // the refresh that the show schedules
        app.tree()->viewport()->repaint();
    }
    check_rows(state, *app.tree());
}

// The lean floor must hold the rows of the program's tree, in its order.
bool same_rows_as_the_tree(const LeanTree& lean, QTreeWidget& tree) {
    const auto& sections = lean.sections;
    if (static_cast<int>(sections.size()) != tree.topLevelItemCount()) return false;
    for (int s = 0; s < tree.topLevelItemCount(); ++s) {
        const QTreeWidgetItem* section = tree.topLevelItem(s);
        const auto& rows = sections[static_cast<std::size_t>(s)].rows;
        if (section->text(0).toStdString() != sections[static_cast<std::size_t>(s)].name ||
            section->childCount() != static_cast<int>(rows.size())) {
            return false;
        }
        for (int r = 0; r < section->childCount(); ++r) {
            const QTreeWidgetItem* row = section->child(r);
            const LeanRow& stored = lean.rows[rows[static_cast<std::size_t>(r)]];
            if (row->text(1).toStdString() != stored.path ||
                row->text(2).toStdString() != stored.note) {
                return false;
            }
        }
    }
    return true;
}

void BM_LeanFloor(benchmark::State& state) {
    FloorDatabase db(state);
    {
        QTreeWidget floor_tree;
        floor_tree.setColumnCount(3);
        floor_refresh(db.handle(), floor_tree);
        if (!same_rows_as_the_tree(read_lean_tree(db.handle()), floor_tree)) {
            state.SkipWithError("the lean floor's rows differ from the tree's");
            return;
        }
    }
    LeanTreeModel model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(1400, 600);
    view.show();
    QCoreApplication::processEvents();
    const double empty_mb = resident_mb();
    for (auto _ : state) {
        model.reset(read_lean_tree(db.handle()));
        // The sections only, in one layout: expandAll() keeps a persistent
        // index of every row, and expanding section by section lays the
        // rows out again for each.
        view.expandToDepth(0);
        view.viewport()->repaint();
        turn_event_loop(state);
    }
    state.counters["tree_MB"] = resident_mb() - empty_mb;
    state.counters["rows"] = model.total_rows();
    state.counters["kinds"] = model.kinds_looked_up();
    if (model.total_rows() != expected_tree_rows(shape_of(state)))
        state.SkipWithError(
            ("the lean tree has " + std::to_string(model.total_rows()) + " rows").c_str());
}

void BM_SaveNote(benchmark::State& state) {
    testkit::AppHarness harness;
    stored_db_path(harness, state);
    PathWickApp& app = start_quietly(harness);
    int saved = 0;
    for (auto _ : state) {
        ++saved;
        harness.dialogs().answer_text(QStringLiteral("a note saved at scale"));
        app.create_edit_note(QStringLiteral("/home/pathwick-bench-absent/new-%1").arg(saved));
        turn_event_loop(state);
    }
    check_rows(state, *app.tree(), saved);
}

// Fewer rounds for the large databases: one refresh there takes a while.
int iterations_for(int notes) {
    return notes <= 1000 ? 20 : notes <= 10000 ? 10 : 5;
}

void register_one(const char* name, void (*function)(benchmark::State&), int notes, int groups) {
    benchmark::RegisterBenchmark(name, function)
        ->Args({notes, groups})
        ->ArgNames({"notes", "groups"})
        ->Iterations(iterations_for(notes))
        ->Unit(benchmark::kMillisecond)
        // The program's queries run on its database thread.
        ->UseRealTime();
}

void register_benchmarks() {
    constexpr std::pair<int, int> kShapes[] = {{1000, 10},   {10000, 100},  {10000, 1000},
                                               {50000, 100}, {50000, 1000}, {100000, 1000}};
    for (const auto& [notes, groups] : kShapes) {
        register_one("BM_PopulateTree", &BM_PopulateTree, notes, groups);
        register_one("BM_RequestPerGroup", &BM_RequestPerGroup, notes, groups);
        register_one("BM_Floor", &BM_FloorOf<floor_refresh>, notes, groups);
        register_one("BM_FloorPerGroup", &BM_FloorOf<floor_refresh_per_group>, notes, groups);
        register_one("BM_ReadTree", &BM_ReadTree, notes, groups);
        register_one("BM_PopulateTreeShown", &BM_PopulateTreeShown, notes, groups);
        register_one("BM_ShowAfterHide", &BM_ShowAfterHide, notes, groups);
        register_one("BM_LeanFloor", &BM_LeanFloor, notes, groups);
    }
    // Saving with nothing stored, and with 50,000 notes stored.
    register_one("BM_SaveNote", &BM_SaveNote, 0, 0);
    register_one("BM_SaveNote", &BM_SaveNote, 50000, 100);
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
    pathwick::bench::register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
