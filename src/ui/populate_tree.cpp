// Rebuilding the whole tree from the database: the program's one way of showing data.
#include <QTreeWidget>

#include "app/pathwick_app.h"
#include "db/sql_text.h"
#include "ui/drag_drop_treeview.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

void add_file_rows(QTreeWidgetItem* section, const std::vector<SqlRow>& rows) {
    QList<QTreeWidgetItem*> file_rows;
    file_rows.reserve(static_cast<qsizetype>(rows.size()));
    for (const SqlRow& row : rows) {
        const QString path = as_qstring(row[0]);
        file_rows.append(make_file_row(path, as_qstring(row[1]), path_kind(path)));
    }
    section->addChildren(file_rows);
}

}  // namespace

void PathWickApp::populate_tree() {
    tree->clear();
    QTreeWidgetItem* ungrouped = add_section_row(tree, kUngroupedSection);

    const auto groups = execute_db_operation(
        [](Cursor& cursor) { return cursor.fetch_all("SELECT id, name FROM groups"); });
    for (const SqlRow& group : groups) {
        QTreeWidgetItem* section = add_section_row(tree, as_qstring(group[1]));
        const SqlValue group_id = group[0];
        add_file_rows(section, execute_db_operation([group_id](Cursor& cursor) {
                          return cursor.fetch_all(
                              "SELECT DISTINCT n.file_path, n.note_text FROM notes n JOIN "
                              "file_groups fg ON n.file_path = fg.file_path WHERE fg.group_id = ?",
                              {group_id});
                      }));
    }

    add_file_rows(ungrouped, execute_db_operation([](Cursor& cursor) {
                      return cursor.fetch_all(
                          "SELECT DISTINCT file_path, note_text FROM notes WHERE file_path NOT IN "
                          "(SELECT file_path FROM file_groups)");
                  }));

    QTreeWidgetItem* current_notes = add_section_row(tree, kCurrentNotesSection);
    const auto notes = execute_db_operation(
        [](Cursor& cursor) { return cursor.fetch_all("SELECT id, note_text FROM Current_notes"); });
    QList<QTreeWidgetItem*> note_rows;
    for (const SqlRow& note : notes) {
        note_rows.append(make_current_note_row(as_int(note[0]), as_qstring(note[1])));
    }
    current_notes->addChildren(note_rows);
}

}  // namespace pathwick
