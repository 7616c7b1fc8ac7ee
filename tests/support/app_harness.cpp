#include "support/app_harness.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QThread>
#include <QTreeView>

#include "app/settings/session_hotkey.h"
#include "ui/drag_drop_treeview.h"
#include "ui/path_kind_lookup.h"
#include "ui/path_text.h"
#include "ui/tree_rows.h"

namespace pathwick::testkit {
namespace {

// A file row's path as the cases write it, with the separator it is stored
// with. On Windows the tree shows it with backslashes: that shown text is
// checked to be the stored path's (shown_path), and then the stored spelling
// is compared; any other text is returned as shown, for the case to fail on.
QString first_value(const QModelIndex& row) {
    const QString shown = text(row, kFilepathColumn);
#ifdef _WIN32
    if (row.parent().isValid() && !is_current_note_row(row)) {
        const QString stored = path_text_of(stored_path(row));
        if (shown == shown_path(stored)) return readable_path(stored);
    }
#endif
    return shown;
}

}  // namespace

// The dialogs exist before the program: a question it asks during start-up
// finds the answer a test queued before start().
AppHarness::AppHarness()
    : unstarted_dialogs_(std::make_unique<ScriptedDialogs>()), dialogs_(unstarted_dialogs_.get()) {}

AppHarness::~AppHarness() {
    // The app's worker holds the database open; close it before the directory goes.
    app_.reset();
    db_.reset();
}

// The database is made on first use, with its schema, and later calls return the same one.
FixtureDb& AppHarness::db() {
    if (!db_) {
        db_ = std::make_unique<FixtureDb>(env_.db_path());
        db_->create_schema();
    }
    return *db_;
}

PathWickApp& AppHarness::start() {
    StartupOptions options;
    options.dialogs = std::move(unstarted_dialogs_);
    options.make_listener = [registry = hotkeys_] {
        return std::make_unique<FakeHotkeyListener>(registry);
    };
    options.system_tray_available = [this] { return system_tray; };
    // Never the desktop's real settings.
    options.make_command_key =
        command_key ? command_key : [] { return std::unique_ptr<CommandKey>(); };
    options.backup_retry_ms = backup_retry_ms;
    // The temporary home's, on Windows too (where the platform's folder
    // would not follow the test's environment).
    if (!program_finds_data_directory) {
        options.data_directory = env_.db_path().parent_path().string();
    }
    app_ = std::make_unique<PathWickApp>(std::move(options));
    // The first fill is read on the worker while the main loop runs; the
    // tests start once it is in the tree.
    const QDeadlineTimer deadline(30000);
    while (wait_for_start_up_fill && app_->shown_tree().start_up_fill_pending() &&
           !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return *app_;
}

namespace {

// Takes the colour from the path column, whichever column `row` is in. An unexpected colour comes
// back as its hex name: QColor("green") is #008000, so Qt::green would show as "#00ff00" rather
// than "directory".
QString tag_of(const QModelIndex& row) {
    const QVariant foreground = row.siblingAtColumn(kFilepathColumn).data(Qt::ForegroundRole);
    if (!foreground.canConvert<QBrush>()) return "-";
    const QColor colour = foreground.value<QBrush>().color();
    if (colour == QColor("blue")) return "file";
    if (colour == QColor("green")) return "directory";
    return colour.name();
}

}  // namespace

// Returns at once if the tree has no lookup object. Otherwise events are processed while it is
// busy, for 10 s at most, with a short sleep so that the loop does not spin.
void wait_for_path_lookups(QTreeView* tree) {
    auto* lookup = tree->findChild<PathKindLookup*>();
    const QDeadlineTimer deadline(10000);
    while (lookup && lookup->busy() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

int section_count(QTreeView* tree) {
    return tree->model()->rowCount();
}

QModelIndex section_at(QTreeView* tree, int position) {
    return tree->model()->index(position, kTreeColumn);
}

// Needs a valid index, since an invalid one has no model to ask.
int row_count(const QModelIndex& section) {
    return section.model()->rowCount(section);
}

QModelIndex row_at(const QModelIndex& section, int position) {
    return section.model()->index(position, kTreeColumn, section);
}

// An invalid index yields an empty string, so a row that was not found can be passed in.
QString text(const QModelIndex& row, int column) {
    return row.siblingAtColumn(column).data().toString();
}

QStringList tree_lines(QTreeView* tree) {
    // A row's kind is looked up once its colour is asked for, as painting
    // the row does: ask for every row's, then wait for the answers.
    for (int i = 0; i < section_count(tree); ++i) {
        const QModelIndex section = section_at(tree, i);
        for (int c = 0; c < row_count(section); ++c) tag_of(row_at(section, c));
    }
    wait_for_path_lookups(tree);
    QStringList lines;
    for (int i = 0; i < section_count(tree); ++i) {
        const QModelIndex section = section_at(tree, i);
        lines << "[" + text(section, kTreeColumn) + "]" +
                     (tree->isExpanded(section) ? "" : " closed");
        for (int c = 0; c < row_count(section); ++c) {
            const QModelIndex row = row_at(section, c);
            lines << "  " + first_value(row) + " | " + text(row, kNotesColumn) + " | " +
                         tag_of(row);
        }
    }
    return lines;
}

// The first section with this text wins; without a match the index is invalid.
QModelIndex find_section(QTreeView* tree, const QString& section_text) {
    for (int i = 0; i < section_count(tree); ++i) {
        if (text(section_at(tree, i), kTreeColumn) == section_text) return section_at(tree, i);
    }
    return {};
}

QModelIndex find_row(QTreeView* tree, const QString& section_text, const QString& first_value) {
    const QModelIndex section = find_section(tree, section_text);
    for (int c = 0; section.isValid() && c < row_count(section); ++c) {
        if (testkit::first_value(row_at(section, c)) == first_value) return row_at(section, c);
    }
    return {};
}

// In viewport coordinates, as mouse events on the viewport expect. The row has to be laid out,
// with its section open, or its rectangle is empty.
QPoint centre_of_row(QTreeView* tree, const QModelIndex& row) {
    return QPoint(tree->viewport()->width() / 2, tree->visualRect(row).center().y());
}

void select_only(const QModelIndex& row) {
    // The tree's model belongs to the view that shows it.
    auto* tree = qobject_cast<QTreeView*>(row.model()->parent());
    // Replaces any earlier selection and covers every column, which is what isRowSelected() in
    // selected_first_values() looks for.
    tree->selectionModel()->select(row,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList selected_first_values(QTreeView* tree) {
    QStringList values;
    for (int i = 0; i < section_count(tree); ++i) {
        const QModelIndex section = section_at(tree, i);
        if (tree->selectionModel()->isRowSelected(i, {})) values << text(section, kTreeColumn);
        for (int c = 0; c < row_count(section); ++c) {
            if (tree->selectionModel()->isRowSelected(c, section)) {
                values << first_value(row_at(section, c));
            }
        }
    }
    return values;
}

}  // namespace pathwick::testkit
