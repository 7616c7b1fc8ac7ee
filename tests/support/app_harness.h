#pragma once

#include <QModelIndex>
#include <QPoint>
#include <QStringList>
#include <memory>

#include "app/pathwick_app.h"
#include "support/fake_hotkey_listener.h"
#include "support/fixture_db.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"
#include "ui/main_window.h"

class QTreeView;

namespace pathwick::testkit {

// One application under test, in its own temporary environment, with
// scripted dialogs and a fake hotkey registry. Build the fixture database
// with `db()` before `start()`.
class AppHarness {
  public:
    AppHarness();
    ~AppHarness();

    FixtureDb& db();
    // Starts the program and waits for its first fill.
    PathWickApp& start();
    PathWickApp& app() { return *app_; }
    // Answers may be queued before start().
    ScriptedDialogs& dialogs() { return *dialogs_; }
    FakeHotkeyRegistry& hotkeys() { return *hotkeys_; }
    TempHome& env() { return env_; }
    // What the app's look for a tray finds; set before start().
    bool system_tray = true;
    // Whether start() leaves the data folder to the program, as the
    // environment names it; the temporary home's otherwise.
    bool program_finds_data_directory = false;
    // The desktop's key for "pathwick --toggle"; none when empty, never the
    // real desktop's settings. Set before start().
    std::function<std::unique_ptr<CommandKey>()> command_key;
    // Whether start() returns only once the start-up fill is in the tree.
    bool wait_for_start_up_fill = true;
    // How soon the program tries a failed daily backup again; set before start().
    int backup_retry_ms = StartupOptions{}.backup_retry_ms;

  private:
    TempHome env_;
    std::shared_ptr<FakeHotkeyRegistry> hotkeys_ = std::make_shared<FakeHotkeyRegistry>();
    std::unique_ptr<ScriptedDialogs> unstarted_dialogs_;  // until start()
    ScriptedDialogs* dialogs_ = nullptr;                  // then owned by the app
    std::unique_ptr<FixtureDb> db_;
    std::unique_ptr<PathWickApp> app_;
};

// Waits (handling events) until the file-system lookups of the tree's rows
// and of a double-click have answered.
void wait_for_path_lookups(QTreeView* tree);

// The tree as lines: "[Section]" for section rows (" closed" when closed),
// "  first | note | tag" for the rows below (tag "file", "directory" or "-"),
// once every file row's kind is known.
QStringList tree_lines(QTreeView* tree);

// The tree's rows as indexes of its model: the sections at the top level,
// and the rows below them.
int section_count(QTreeView* tree);
QModelIndex section_at(QTreeView* tree, int position);
int row_count(const QModelIndex& section);
QModelIndex row_at(const QModelIndex& section, int position);
// What a row shows in `column` (the section's text in kTreeColumn).
QString text(const QModelIndex& row, int column);

// The first row below `section_text` whose first value is `first_value`.
QModelIndex find_row(QTreeView* tree, const QString& section_text, const QString& first_value);
QModelIndex find_section(QTreeView* tree, const QString& text);
// The middle of `row` on the tree's viewport, across the whole row.
QPoint centre_of_row(QTreeView* tree, const QModelIndex& row);
// Selects `row` alone, in the view that shows it.
void select_only(const QModelIndex& row);
// The selected rows' first values, in the tree's order.
QStringList selected_first_values(QTreeView* tree);

}  // namespace pathwick::testkit
