// The tree at scale, each figure beside the floor the same run measures on
// the same rows (lean_floor.h: two scans into vectors behind a lazy model in
// a QTreeView). Rows share a name after the prefix: BM_X/notes:N/groups:G.
// A tree is laid out once every section is open: a large one opens the
// sections below its first rows a step a turn, and its figures include those
// turns.
//   BM_Fill          the program's full read, laid out and painted (tree_MB:
//                    the process's resident growth from before the database
//                    and the program were made; row_B: that per tree row)
//   BM_LeanFloor     the floor's read, laid out and painted (tree_MB, row_B:
//                    the same growth from before its database was made)
//   BM_ReadTree      the store's read of the rows alone
//   BM_LeanRead      the floor's read alone
//   BM_UpdateAfterOutsideAdd  the store's read after another program added a
//                    note: the tables compared, the new row read
//   BM_ShowAfterHide a hide that empties the tree, then the show after it
//                    until the filled tree is painted
//   BM_FindKeystroke one letter more typed into the find field (or the text
//                    cleared), until the narrowed tree is painted with every
//                    section open; with the first letter's and the clearing's
//                    times and the slowest. A large tree answers in a first
//                    turn and opens the rest in steps: shown_ms is the
//                    slowest key's time until its first screen is painted,
//                    turn_ms the longest turn of the event loop after it
//   BM_FindFloor     the same keys on the find's floor (find_floor.h), in a
//                    QTreeView, with the same counters and folded_MB, what
//                    the rows' folded texts take
//   BM_Change_KIND   one action of each kind, from the click to the painted
//                    tree, and BM_Write_KIND the store's write alone that it
//                    makes: the difference is what showing the change costs
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "app/desktop/memory_reclaim.h"
#include "db/note_store.h"
#include "find_floor.h"
#include "lean_floor.h"
#include "notes_database.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/find_field.h"
#include "ui/folded_text.h"
#include "ui/main_window.h"
#include "ui/note_tree_model.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick::bench {
namespace {

DatabaseShape shape_of(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

int tree_rows(const QAbstractItemModel& model) {
    int rows = model.rowCount();
    for (int s = 0; s < model.rowCount(); ++s) rows += model.rowCount(model.index(s, 0));
    return rows;
}

// Every variant must hold the whole tree, or the comparison means nothing.
void check_rows(benchmark::State& state, const QAbstractItemModel& model, int extra_rows = 0) {
    const int rows = tree_rows(model);
    state.counters["rows"] = rows;
    if (rows != expected_tree_rows(shape_of(state)) + extra_rows) {
        state.SkipWithError(("the tree has " + std::to_string(rows) + " rows").c_str());
    }
}

// Every run reports the same counters: the CSV report takes its columns from
// the first run.
void declare_counters(benchmark::State& state) {
    for (const char* name : {"rows", "tree_MB", "row_B", "kinds", "slowest_ms", "hide_ms",
                             "layout_ms", "first_key_ms", "clear_ms", "folded_MB", "shown_ms",
                             "turn_ms"}) {
        state.counters[name] = 0;
    }
}

// The event loop turns between two actions, outside the measured time, as
// it does in the program.
void turn_event_loop(benchmark::State& state) {
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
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

// The program on a database of the state's shape, its window shown and
// painted; started without its start-up notes (a missing icon) on stdout,
// which would break up the benchmark's table.
class ShownProgram {
  public:
    explicit ShownProgram(benchmark::State& state) {
        fill_database(harness_.db().handle(), shape_of(state));
        std::ostringstream discarded;
        std::streambuf* const old = std::cout.rdbuf(discarded.rdbuf());
        app_ = &harness_.start();
        std::cout.rdbuf(old);
        app_->show_window();
        settle();
        paint();
    }
    // Until the fill that a show or a change asked for, read on the database
    // thread, is in the tree and every section of it is open. Gives the
    // longest turn of the event loop meanwhile, in milliseconds: how long
    // the window could not answer.
    double settle() { return settle_turns().longest; }
    struct Turns {
        double longest = 0;
        // The longest of the turns after the one that put the read rows into
        // the tree: the view laying them out, its steps and paints.
        double after_rows = 0;
    };
    Turns settle_turns() {
        Turns turns;
        bool rows_in = false;
        const auto turn = [&] {
            const bool was_pending = app_->shown_tree().shown_fill_pending();
            const auto started = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - started;
            turns.longest = std::max(turns.longest, took.count());
            if (rows_in) turns.after_rows = std::max(turns.after_rows, took.count());
            if (was_pending && !app_->shown_tree().shown_fill_pending()) rows_in = true;
        };
        const QDeadlineTimer deadline(120000);
        do {
            turn();
        } while ((app_->shown_tree().shown_fill_pending() || tree().opening_sections()) &&
                 !deadline.hasExpired());
        turn();
        return turns;
    }
    // Turns the event loop until every section of the tree is open.
    // Until every section is open; the longest turn meanwhile, in ms.
    double open_every_section() {
        double longest = 0;
        while (tree().opening_sections()) {
            const auto started = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - started;
            longest = std::max(longest, took.count());
        }
        return longest;
    }
    PathWickApp& app() { return *app_; }
    testkit::AppHarness& harness() { return harness_; }
    DragDropTreeview& tree() { return *app_->tree(); }
    void paint() { tree().viewport()->repaint(); }

  private:
    testkit::AppHarness harness_;
    PathWickApp* app_ = nullptr;
};

// A database of `state`'s shape on the program's schema (indexes included),
// held open by the calling thread: the floor's own.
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

// What the process's resident memory grew by since `before`, per tree row too.
void count_growth(benchmark::State& state, double before) {
    const double grown = resident_mb() - before;
    state.counters["tree_MB"] = grown;
    state.counters["row_B"] = grown * 1e6 / expected_tree_rows(shape_of(state));
}

void BM_Fill(benchmark::State& state) {
    declare_counters(state);
    const double before = resident_mb();
    ShownProgram program(state);
    for (auto _ : state) {
        program.app().shown_tree().populate_tree();
        // The sections below the first rows open a step a turn.
        program.open_every_section();
        program.paint();
        // The paths' times, read after the rows, come in before the next fill.
        state.PauseTiming();
        while (program.tree().note_model()->times_pending()) QCoreApplication::processEvents();
        state.ResumeTiming();
        turn_event_loop(state);
    }
    // After the rows a refill replaced, freed on the database thread.
    program.app().store().data_version();
    count_growth(state, before);
    check_rows(state, *program.tree().model());
}

void BM_ReadTree(benchmark::State& state) {
    declare_counters(state);
    ShownProgram program(state);
    std::size_t rows = 0;
    for (auto _ : state) {
        const TreeContents contents = program.app().store().tree_rows();
        rows = contents.ungrouped.size();
        for (const auto& group : contents.groups) rows += group.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// After another program added a note: what the store reads to bring the
// tree up to date (the tables compared with the last whole read's marks, and
// the new row read), beside BM_ReadTree, the whole read it replaces.
void BM_UpdateAfterOutsideAdd(benchmark::State& state) {
    declare_counters(state);
    ShownProgram program(state);
    NoteStore& store = program.app().store();
    store.tree_contents();
    int added = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        program.harness().db().exec(
            "INSERT INTO notes (note_text, file_path) VALUES ('outside', "
            "'/outside/" +
            std::to_string(++added) + "')");
        state.ResumeTiming();
        const TreeUpdate update = store.tree_update({});
        if (update.whole) state.SkipWithError("read whole");
        rows = update.rows.paths.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// slowest_ms: the longest the event loop was busy in one turn from the show
// until the painted tree (the read runs on the database thread meanwhile);
// layout_ms: the longest of those turns after the one that took the read
// rows (the view's layout, its steps and paints); hide_ms: the longest hide.
void BM_ShowAfterHide(benchmark::State& state) {
    declare_counters(state);
    ShownProgram program(state);
    double slowest_ms = 0;
    double hide_ms = 0;
    double layout_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto hiding = std::chrono::steady_clock::now();
        program.app().visibility().toggle_window();
        const std::chrono::duration<double, std::milli> hidden =
            std::chrono::steady_clock::now() - hiding;
        hide_ms = std::max(hide_ms, hidden.count());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const auto showing = std::chrono::steady_clock::now();
        program.app().visibility().toggle_window();
        const std::chrono::duration<double, std::milli> shown =
            std::chrono::steady_clock::now() - showing;
        const ShownProgram::Turns turns = program.settle_turns();
        slowest_ms = std::max({slowest_ms, shown.count(), turns.longest});
        const auto painting = std::chrono::steady_clock::now();
        program.paint();
        const std::chrono::duration<double, std::milli> painted =
            std::chrono::steady_clock::now() - painting;
        slowest_ms = std::max(slowest_ms, painted.count());
        layout_ms = std::max({layout_ms, turns.after_rows, painted.count()});
    }
    state.counters["slowest_ms"] = slowest_ms;
    state.counters["hide_ms"] = hide_ms;
    state.counters["layout_ms"] = layout_ms;
    check_rows(state, *program.tree().model());
}

// The lean floor must hold the rows of the program's tree, in its order.
bool same_rows_as_the_tree(const LeanTree& lean, const QAbstractItemModel& tree) {
    const auto& sections = lean.sections;
    if (static_cast<int>(sections.size()) != tree.rowCount()) return false;
    for (int s = 0; s < tree.rowCount(); ++s) {
        const QModelIndex section = tree.index(s, 0);
        const auto& rows = sections[static_cast<std::size_t>(s)].rows;
        if (section.data().toString().toStdString() != sections[static_cast<std::size_t>(s)].name ||
            tree.rowCount(section) != static_cast<int>(rows.size())) {
            return false;
        }
        for (int r = 0; r < tree.rowCount(section); ++r) {
            const LeanRow& stored = lean.rows[rows[static_cast<std::size_t>(r)]];
            if (tree.index(r, kFilepathColumn, section).data().toString().toStdString() !=
                stored.path) {
                return false;
            }
        }
    }
    return true;
}

void BM_LeanFloor(benchmark::State& state) {
    declare_counters(state);
    {
        FloorDatabase db(state);
        ShownProgram program(state);
        if (!same_rows_as_the_tree(read_lean_tree(db.handle()), *program.tree().model())) {
            state.SkipWithError("the lean floor's rows differ from the tree's");
            return;
        }
    }
    const double before = resident_mb();
    FloorDatabase db(state);
    LeanTreeModel model;
    QTreeView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(1400, 600);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        model.reset(read_lean_tree(db.handle()));
        // The sections only, in one layout: expandAll() keeps a persistent
        // index of every row, and expanding section by section lays the
        // rows out again for each.
        view.expandToDepth(0);
        view.viewport()->repaint();
        turn_event_loop(state);
    }
    count_growth(state, before);
    state.counters["rows"] = model.total_rows();
    state.counters["kinds"] = model.kinds_looked_up();
    if (model.total_rows() != expected_tree_rows(shape_of(state)))
        state.SkipWithError(
            ("the lean tree has " + std::to_string(model.total_rows()) + " rows").c_str());
}

void BM_LeanRead(benchmark::State& state) {
    declare_counters(state);
    FloorDatabase db(state);
    for (auto _ : state) benchmark::DoNotOptimize(read_lean_tree(db.handle()));
}

// A word typed letter by letter, then cleared: the first letters match
// every row, the last ones a few, and the clearing brings all back.
const QString kTypedWord = QStringLiteral("item-00012");

QString typed_in_round(int round) {
    const int letters = round % (static_cast<int>(kTypedWord.size()) + 1) + 1;
    return letters > kTypedWord.size() ? QString() : kTypedWord.left(letters);
}

// The times of one run of keys: each key's, kept by what it was.
class KeyTimes {
  public:
    template <typename Key>
    void time(const QString& text, Key key) {
        const auto started = std::chrono::steady_clock::now();
        key();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - started;
        slowest_ = std::max(slowest_, took.count());
        if (text.size() == 1) first_.push_back(took.count());
        if (text.isEmpty()) clear_.push_back(took.count());
    }
    // The time until the key's first screen was painted, and the longest
    // turn of the event loop after it (the sections opening in steps).
    void time_steps(double shown_ms, double turn_ms) {
        shown_ = std::max(shown_, shown_ms);
        turn_ = std::max(turn_, turn_ms);
    }
    void report(benchmark::State& state) const {
        state.counters["shown_ms"] = shown_;
        state.counters["turn_ms"] = turn_;
        const auto mean = [](const std::vector<double>& times) {
            double sum = 0;
            for (const double t : times) sum += t;
            return times.empty() ? 0 : sum / static_cast<double>(times.size());
        };
        state.counters["slowest_ms"] = slowest_;
        state.counters["first_key_ms"] = mean(first_);
        state.counters["clear_ms"] = mean(clear_);
    }

  private:
    double slowest_ = 0;
    double shown_ = 0;
    double turn_ = 0;
    std::vector<double> first_;
    std::vector<double> clear_;
};

// One keystroke in the find field: the tree narrowed to the rows that hold
// the text typed so far (each round one more letter, then the text cleared).
void BM_FindKeystroke(benchmark::State& state) {
    declare_counters(state);
    ShownProgram program(state);
    FindField* field = program.app().window()->find_field();
    field->open();
    KeyTimes times;
    int round = 0;
    for (auto _ : state) {
        const QString text = typed_in_round(round++);
        times.time(text, [&] {
            const auto typed = std::chrono::steady_clock::now();
            field->setText(text);
            program.paint();
            const std::chrono::duration<double, std::milli> shown =
                std::chrono::steady_clock::now() - typed;
            times.time_steps(shown.count(), program.open_every_section());
            program.paint();
        });
        turn_event_loop(state);
    }
    times.report(state);
    check_rows(state, *program.tree().model());
}

std::string folded_text(const QString& text) {
    return folded(text.toStdString());
}

// The floor's view: its rows laid out once after each text, every section
// open.
class FloorView : public QTreeView {
  public:
    void show_text(FindFloorModel& model, const QString& text) {
        model.set_text(folded_text(text));
        scheduleDelayedItemsLayout();
        for (int s = 0; s < model.rowCount(); ++s) expand(model.index(s, 0));
    }
};

void BM_FindFloor(benchmark::State& state) {
    declare_counters(state);
    FloorDatabase db(state);
    FindFloorModel model(read_lean_tree(db.handle()));
    {
        // The floor must show what the program shows, key for key.
        ShownProgram program(state);
        FindField* field = program.app().window()->find_field();
        for (int round = 0; round <= kTypedWord.size(); ++round) {
            const QString text = typed_in_round(round);
            field->setText(text);
            model.set_text(folded_text(text));
            if (tree_rows(*program.tree().model()) != tree_rows(model)) {
                state.SkipWithError(
                    ("the floor shows other rows for \"" + text.toStdString() + "\"").c_str());
                return;
            }
        }
    }
    model.set_text({});
    FloorView view;
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(1400, 600);
    view.show_text(model, QString());
    view.show();
    QCoreApplication::processEvents();
    KeyTimes times;
    int round = 0;
    for (auto _ : state) {
        const QString text = typed_in_round(round++);
        times.time(text, [&] {
            view.show_text(model, text);
            view.viewport()->repaint();
        });
        turn_event_loop(state);
    }
    times.report(state);
    state.counters["rows"] = tree_rows(model);
    LeanTree lean = read_lean_tree(db.handle());
    double folded_bytes = 0;
    for (const LeanRow& row : lean.rows) {
        folded_bytes += static_cast<double>(folded(row.path).size() + folded(row.note).size() + 2);
    }
    state.counters["folded_MB"] = folded_bytes / 1e6;
}

// One change of a kind: what is set up before it (untimed), the action as a
// user starts it, and the store's write that the action makes.
struct Change {
    const char* name;
    std::function<void(ShownProgram&, int round)> prepare;
    std::function<void(ShownProgram&, int round)> act;
    std::function<void(ShownProgram&, int round)> write;
};

QModelIndex first_row_of_group(DragDropTreeview& tree, int group) {
    const QModelIndex section = tree.model()->index(group, 0);
    return tree.model()->index(0, 0, section);
}

SqlValue path_in_group(ShownProgram& program, int group) {
    return stored_path(first_row_of_group(program.tree(), group));
}

std::string new_path(int round) {
    return std::string(kAbsentHome) + "/new/bench-" + std::to_string(round);
}

QModelIndex current_note_row(DragDropTreeview& tree, bool last) {
    const QModelIndex section = tree.model()->index(tree.model()->rowCount() - 1, 0);
    return tree.model()->index(last ? tree.model()->rowCount(section) - 1 : 0, 0, section);
}

const Change kChanges[] = {
    {"save_note", nullptr,
     [](ShownProgram& p, int round) {
         testkit::select_only(first_row_of_group(p.tree(), 1));
         p.harness().dialogs().answer_text(QString("edited %1").arg(round));
         p.app().file_notes().create_edit_note();
     },
     [](ShownProgram& p, int round) {
         p.app().store().save_note(path_in_group(p, 1), "written " + std::to_string(round));
     }},
    {"new_path", nullptr,
     [](ShownProgram& p, int round) {
         p.harness().dialogs().answer_text("new");
         p.app().file_notes().create_edit_note(from_stored(new_path(round)));
     },
     [](ShownProgram& p, int round) {
         p.app().store().save_note(new_path(round + 100000), "new");
     }},
    {"move", nullptr,
     [](ShownProgram& p, int round) {
         const QModelIndex target = p.tree().model()->index(2 + round % 2, 0);
         p.app().groups().move_to_group(path_in_group(p, 1), stored_group_name(target));
     },
     [](ShownProgram& p, int round) {
         const QModelIndex target = p.tree().model()->index(2 + round % 2, 0);
         p.app().store().move_to_group(path_in_group(p, 1), stored_group_name(target));
     }},
    {"delete_path",
     [](ShownProgram& p, int round) {
         p.harness().dialogs().answer_text("to delete");
         p.app().file_notes().create_edit_note(from_stored(new_path(round)));
     },
     [](ShownProgram& p, int round) {
         testkit::select_only(
             testkit::find_row(&p.tree(), kUngroupedSection, from_stored(new_path(round))));
         p.harness().dialogs().answer_question(true);
         p.app().file_notes().delete_filepath();
     },
     [](ShownProgram& p, int round) { p.app().store().delete_filepath(new_path(round)); }},
    {"new_group", nullptr,
     [](ShownProgram& p, int round) {
         p.harness().dialogs().answer_text(QString("bench group %1").arg(round));
         p.app().groups().create_new_group();
     },
     [](ShownProgram& p, int round) {
         p.app().store().add_group("bench write group " + std::to_string(round));
     }},
    {"delete_group", nullptr,
     [](ShownProgram& p, int) {
         testkit::select_only(p.tree().model()->index(1, 0));
         p.harness().dialogs().answer_question(true);
         p.app().groups().delete_group();
     },
     [](ShownProgram& p, int round) { p.app().store().delete_group(round); }},
    {"current_note_add", nullptr,
     [](ShownProgram& p, int) {
         p.harness().dialogs().answer_text("added");
         p.app().current_notes().add_Current_note();
     },
     [](ShownProgram& p, int) { p.app().store().add_Current_note("written"); }},
    {"current_note_edit", nullptr,
     [](ShownProgram& p, int round) {
         p.harness().dialogs().answer_text(QString("edited %1").arg(round));
         p.app().current_notes().edit_Current_note(
             current_note_number(current_note_row(p.tree(), false)));
     },
     [](ShownProgram& p, int round) {
         p.app().store().update_Current_note(current_note_number(current_note_row(p.tree(), false)),
                                             "written " + std::to_string(round));
     }},
    {"current_note_delete",
     [](ShownProgram& p, int) {
         p.harness().dialogs().answer_text("to delete");
         p.app().current_notes().add_Current_note();
     },
     [](ShownProgram& p, int) {
         testkit::select_only(current_note_row(p.tree(), true));
         p.harness().dialogs().answer_question(true);
         p.app().file_notes().delete_filepath();
     },
     [](ShownProgram& p, int) {
         p.app().store().delete_Current_note(current_note_number(current_note_row(p.tree(), true)));
     }},
    {"drag", nullptr,
     [](ShownProgram& p, int) {
         const QModelIndex section = p.tree().model()->index(1, 0);
         p.app().move(p.tree().model()->index(0, 0, section), section, 1);
     },
     [](ShownProgram& p, int) {
         p.app().store().set_membership_group(path_in_group(p, 1),
                                              stored_group_name(p.tree().model()->index(1, 0)));
     }},
};

void run_change(benchmark::State& state, const Change& change, bool write_only) {
    declare_counters(state);
    ShownProgram program(state);
    int round = 0;
    for (auto _ : state) {
        ++round;
        if (change.prepare) {
            state.PauseTiming();
            change.prepare(program, round);
            program.settle();
            program.paint();
            state.ResumeTiming();
        }
        if (write_only) {
            change.write(program, round);
        } else {
            change.act(program, round);
            program.settle();
            program.paint();
        }
        turn_event_loop(state);
    }
    if (!program.harness().dialogs().all_answers_used())
        state.SkipWithError("an answer was left: the action did not run as planned");
}

// Fewer rounds for the large databases: one fill there takes a while.
int iterations_for(int notes) {
    if (const char* forced = std::getenv("PATHWICK_BENCH_ROUNDS")) return std::atoi(forced);
    return notes <= 1000 ? 20 : notes <= 10000 ? 10 : notes <= 100000 ? 5 : 3;
}

benchmark::internal::Benchmark* register_one(const std::string& name,
                                             std::function<void(benchmark::State&)> function,
                                             int notes, int groups) {
    return benchmark::RegisterBenchmark(name.c_str(), std::move(function))
        ->Args({notes, groups})
        ->ArgNames({"notes", "groups"})
        ->Iterations(iterations_for(notes))
        ->Unit(benchmark::kMillisecond)
        // The program's queries run on its database thread.
        ->UseRealTime();
}

void register_benchmarks() {
    // A million notes in 5,000 groups for the fill, the show and the reads
    // (the changes and the find stop at 100,000).
    constexpr std::pair<int, int> kShapes[] = {
        {10000, 100}, {50000, 100}, {50000, 1000}, {100000, 1000}, {1000000, 5000}};
    for (const auto& [notes, groups] : kShapes) {
        register_one("BM_Fill", BM_Fill, notes, groups);
        register_one("BM_LeanFloor", BM_LeanFloor, notes, groups);
        register_one("BM_ReadTree", BM_ReadTree, notes, groups);
        register_one("BM_UpdateAfterOutsideAdd", BM_UpdateAfterOutsideAdd, notes, groups);
        register_one("BM_LeanRead", BM_LeanRead, notes, groups);
        register_one("BM_ShowAfterHide", BM_ShowAfterHide, notes, groups);
        // Twice through the word and its clearing, whatever the shape.
        register_one("BM_FindKeystroke", BM_FindKeystroke, notes, groups)->Iterations(22);
        register_one("BM_FindFloor", BM_FindFloor, notes, groups)->Iterations(22);
        if (notes > 100000) continue;
        for (const Change& change : kChanges) {
            register_one(
                std::string("BM_Change_") + change.name,
                [&change](benchmark::State& state) { run_change(state, change, false); }, notes,
                groups);
            register_one(
                std::string("BM_Write_") + change.name,
                [&change](benchmark::State& state) { run_change(state, change, true); }, notes,
                groups);
        }
    }
    // The find at a million notes; only the find, as a fill there takes a
    // while.
    register_one("BM_FindKeystroke", BM_FindKeystroke, 1000000, 5000)->Iterations(22);
    register_one("BM_FindFloor", BM_FindFloor, 1000000, 5000)->Iterations(22);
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
