#include "support/app_harness.h"

#include <QBrush>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTreeWidget>

#include "ui/drag_drop_treeview.h"
#include "ui/path_kind_lookup.h"
#include "ui/tree_rows.h"

namespace pathwick::testkit {

AppHarness::AppHarness() = default;

AppHarness::~AppHarness() {
    // The app's worker holds the database open; close it before the directory goes.
    app_.reset();
    db_.reset();
}

FixtureDb& AppHarness::db() {
    if (!db_) {
        db_ = std::make_unique<FixtureDb>(env_.db_path());
        db_->create_schema();
    }
    return *db_;
}

PathWickApp& AppHarness::start() {
    StartupOptions options;
    auto dialogs = std::make_unique<ScriptedDialogs>();
    dialogs_ = dialogs.get();
    options.dialogs = std::move(dialogs);
    options.make_listener = [registry = hotkeys_] {
        return std::make_unique<FakeHotkeyListener>(registry);
    };
    options.system_tray_available = [this] { return system_tray; };
    app_ = std::make_unique<PathWickApp>(std::move(options));
    return *app_;
}

namespace {

QString tag_of(QTreeWidgetItem* row) {
    const QColor colour = row->foreground(kFilepathColumn).color();
    if (row->foreground(kFilepathColumn).style() == Qt::NoBrush) return "-";
    if (colour == QColor("blue")) return "file";
    if (colour == QColor("green")) return "directory";
    return colour.name();
}

}  // namespace

void wait_for_path_lookups(QTreeWidget* tree) {
    auto* lookup = tree->findChild<PathKindLookup*>();
    const QDeadlineTimer deadline(10000);
    while (lookup && lookup->busy() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

QStringList tree_lines(QTreeWidget* tree) {
    wait_for_path_lookups(tree);
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* section = tree->topLevelItem(i);
        lines << "[" + section->text(kTreeColumn) + "]" + (section->isExpanded() ? "" : " closed");
        for (int c = 0; c < section->childCount(); ++c) {
            QTreeWidgetItem* row = section->child(c);
            lines << "  " + row->text(kFilepathColumn) + " | " + row->text(kNotesColumn) + " | " +
                         tag_of(row);
        }
    }
    return lines;
}

QTreeWidgetItem* find_section(QTreeWidget* tree, const QString& text) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(kTreeColumn) == text) return tree->topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* find_row(QTreeWidget* tree, const QString& section_text,
                          const QString& first_value) {
    QTreeWidgetItem* section = find_section(tree, section_text);
    for (int c = 0; section && c < section->childCount(); ++c) {
        if (section->child(c)->text(kFilepathColumn) == first_value) return section->child(c);
    }
    return nullptr;
}

void select_only(QTreeWidgetItem* row) {
    row->treeWidget()->clearSelection();
    row->setSelected(true);
}

}  // namespace pathwick::testkit
