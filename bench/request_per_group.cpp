/*
 * Rebuilds a tree widget from nothing, asking the database worker separately for the rows of each
 * section. Sections appear in the order they are created, so "Ungrouped" is made first to stand on
 * top, although its rows are fetched only after those of the groups. Painting is off from the
 * clearing until the last row is in.
 */
#include "request_per_group.h"

#include <QTreeWidget>
#include <string>
#include <vector>

#include "db/engine/db_worker.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick::bench {
namespace {

std::vector<SqlRow> fetch(DbWorker& worker, const char* sql, SqlParams params = {}) {
    // The lambda owns the parameters but holds only the pointer to the SQL, which must outlive the
    // call; callers pass literals.
    return worker.execute_db_operation([sql, params = std::move(params)](Cursor& cursor) {
        return cursor.fetch_all(sql, params);
    });
}

QTreeWidgetItem* add_section(QTreeWidget& tree, const QString& text) {
    auto* section = new QTreeWidgetItem(&tree, QStringList{text});
    // Works only once the item is in a tree, which the constructor above has seen to.
    section->setExpanded(true);
    return section;
}

void add_file_rows(QTreeWidgetItem* section, const std::vector<SqlRow>& rows) {
    QList<QTreeWidgetItem*> file_rows;
    for (const SqlRow& row : rows) {
        const QString path = from_stored(as_text(row[0]));
        file_rows.append(make_file_row(path, from_stored(as_text(row[1])), path_kind(path)));
    }
    // One call inserts the whole list, and the section takes ownership of the rows.
    section->addChildren(file_rows);
}

}  // namespace

void refresh_with_request_per_group(DbWorker& worker, QTreeWidget& tree) {
    tree.setUpdatesEnabled(false);
    tree.clear();
    QTreeWidgetItem* ungrouped = add_section(tree, QStringLiteral("Ungrouped"));
    for (const SqlRow& group : fetch(worker, "SELECT id, name FROM groups")) {
        QTreeWidgetItem* section = add_section(tree, from_stored(as_text(group[1])));
        // Grouping by path and text folds duplicates: a path with memberships 3 and 9 in this
        // group and one note text gives a single row, placed by 3.
        add_file_rows(section,
                      fetch(worker,
                            "SELECT n.file_path, n.note_text FROM file_groups fg JOIN notes n ON "
                            "n.file_path = fg.file_path WHERE fg.group_id = ? GROUP BY "
                            "n.file_path, n.note_text ORDER BY min(fg.id), n.note_text, min(n.id)",
                            {group[0]}));
    }
    add_file_rows(
        ungrouped,
        fetch(worker,
              "SELECT file_path, note_text FROM notes WHERE file_path NOT IN (SELECT "
              "file_path FROM file_groups) GROUP BY file_path, note_text ORDER BY min(id)"));
    QTreeWidgetItem* current = add_section(tree, QStringLiteral("Current Notes"));
    QList<QTreeWidgetItem*> rows;
    for (const SqlRow& note : fetch(worker, "SELECT id, note_text FROM Current_notes")) {
        rows.append(make_current_note_row(as_int(note[0]), from_stored(as_text(note[1]))));
    }
    current->addChildren(rows);
    tree.setUpdatesEnabled(true);
}

}  // namespace pathwick::bench
