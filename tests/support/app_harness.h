#pragma once

#include <QStringList>
#include <memory>

#include "app/pathwick_app.h"
#include "support/fake_hotkey_listener.h"
#include "support/fixture_db.h"
#include "support/scripted_dialogs.h"
#include "support/temp_home.h"
#include "ui/main_window.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace pathwick::testkit {

// One application under test, in its own temporary environment, with
// scripted dialogs and a fake hotkey registry. Build the fixture database
// with `db()` before `start()`.
class AppHarness {
  public:
    AppHarness();
    ~AppHarness();

    FixtureDb& db();
    PathWickApp& start();
    PathWickApp& app() { return *app_; }
    ScriptedDialogs& dialogs() { return *dialogs_; }
    FakeHotkeyRegistry& hotkeys() { return *hotkeys_; }
    TempHome& env() { return env_; }
    // What the app's look for a tray finds; set before start().
    bool system_tray = true;

  private:
    TempHome env_;
    std::shared_ptr<FakeHotkeyRegistry> hotkeys_ = std::make_shared<FakeHotkeyRegistry>();
    ScriptedDialogs* dialogs_ = nullptr;  // owned by the app
    std::unique_ptr<FixtureDb> db_;
    std::unique_ptr<PathWickApp> app_;
};

// Waits (handling events) until the file-system lookups of the tree's rows
// and of a double-click have answered.
void wait_for_path_lookups(QTreeWidget* tree);

// The tree as lines: "[Section]" for section rows, "  first | note | tag" for
// the rows below (tag "file", "directory" or "-"), once the rows' kinds are known.
QStringList tree_lines(QTreeWidget* tree);

// The first row below `section_text` whose first value is `first_value`.
QTreeWidgetItem* find_row(QTreeWidget* tree, const QString& section_text,
                          const QString& first_value);
QTreeWidgetItem* find_section(QTreeWidget* tree, const QString& text);
void select_only(QTreeWidgetItem* row);

}  // namespace pathwick::testkit
