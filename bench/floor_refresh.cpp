/*
 * Fills a QTreeWidget from the notes database, one section for the ungrouped paths, one per group
 * and one for the current notes, and counts the listed paths that are regular files. Query wraps
 * one prepared statement; the helpers turn its rows into loose items, which go to their section
 * and then to the tree in bulk. The two entry points differ in how they get the group members: one
 * merges a single sorted result with the list of groups, the other reruns a bound statement for
 * each group. A failing statement ends either one with std::runtime_error.
 */
#include "floor_refresh.h"

#include <QFileInfo>
#include <QList>
#include <QTreeWidget>
#include <stdexcept>

namespace pathwick::bench {
namespace {

// One prepared statement, reset after each full run.
class Query {
  public:
    Query(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Query() { sqlite3_finalize(stmt_); }
    // Two copies would finalize the same statement twice.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // SQLite refuses a new value while a statement is in mid-run, so the reset comes first.
    // Parameters count from 1.
    void bind(int index, sqlite3_int64 value) {
        sqlite3_reset(stmt_);
        if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
    }
    // Steps on; false (and reset) once the rows are done.
    bool next_row() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        // A further call would run the statement again from its first row, so a caller has to stop
        // at the first false.
        sqlite3_reset(stmt_);
        return false;
    }
    sqlite3_int64 number(int column) const { return sqlite3_column_int64(stmt_, column); }
    QString text(int column) const {
        // Fetched before the byte count, because the fetch may convert the value to UTF-8 and so
        // change its length.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column));
    }

  private:
    [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

QTreeWidgetItem* make_section(const QString& text) {
    return new QTreeWidgetItem(QStringList{text});
}

// Appends one (path, note) row from columns `path_column` and the next.
int append_path_row(QList<QTreeWidgetItem*>& rows, const Query& query, int path_column) {
    const QString path = query.text(path_column);
    // Column 0 stays empty here: it holds the section names, while the path is in column 1 and the
    // note in column 2.
    rows.append(new QTreeWidgetItem(QStringList{QString(), path, query.text(path_column + 1)}));
    return QFileInfo(path).isFile() ? 1 : 0;
}

int add_path_rows(QTreeWidgetItem* section, Query& query) {
    int files = 0;
    QList<QTreeWidgetItem*> rows;
    while (query.next_row()) files += append_path_row(rows, query, 0);
    // One call inserts the whole list, and the section then owns the items.
    section->addChildren(rows);
    return files;
}

// Sections go into the tree whole, then open.
void place_sections(QTreeWidget& tree, const QList<QTreeWidgetItem*>& sections) {
    tree.addTopLevelItems(sections);
    // Expanding has no effect on an item outside a tree, so this must follow addTopLevelItems.
    for (QTreeWidgetItem* section : sections) section->setExpanded(true);
}

QTreeWidgetItem* current_notes_section(sqlite3* db) {
    Query current_notes(db, "SELECT id, note_text FROM Current_notes");
    QTreeWidgetItem* section = make_section(QStringLiteral("Current Notes"));
    QList<QTreeWidgetItem*> rows;
    while (current_notes.next_row()) {
        // The label takes the place of the path, as in "Current Note 7" for id 7; these rows get
        // no file test and do not count as files.
        const QString label = QStringLiteral("Current Note %1").arg(current_notes.number(0));
        rows.append(new QTreeWidgetItem(QStringList{QString(), label, current_notes.text(1)}));
    }
    section->addChildren(rows);
    return section;
}

// The ungrouped rows in the order of their first appearance, DISTINCT.
constexpr const char* kUngroupedSql =
    "SELECT file_path, note_text FROM notes WHERE file_path NOT IN (SELECT file_path FROM "
    "file_groups) GROUP BY file_path, note_text ORDER BY min(id)";

}  // namespace

int floor_refresh(sqlite3* db, QTreeWidget& tree) {
    // Every group's rows at once, group by group in id order (the order of
    // "SELECT id, name FROM groups", whose id is the rowid), each DISTINCT in
    // membership order.
    Query groups(db, "SELECT id, name FROM groups");
    // A path with memberships 4 and 9 in one group is placed by the 4, so it comes before a path
    // whose membership is 6.
    Query members(db,
                  "SELECT g.id, n.file_path, n.note_text FROM groups g JOIN file_groups fg ON "
                  "fg.group_id = g.id JOIN notes n ON n.file_path = fg.file_path GROUP BY g.id, "
                  "n.file_path, n.note_text ORDER BY g.id, min(fg.id), n.note_text, min(n.id)");
    Query ungrouped_paths(db, kUngroupedSql);

    // Cleared only after the three statements above are prepared, so an error in one of them
    // leaves the old tree standing.
    tree.clear();
    QTreeWidgetItem* ungrouped = make_section(QStringLiteral("Ungrouped"));
    QList<QTreeWidgetItem*> sections{ungrouped};
    int files = 0;
    bool member_waiting = members.next_row();
    while (groups.next_row()) {
        QTreeWidgetItem* section = make_section(groups.text(1));
        QList<QTreeWidgetItem*> rows;
        // Both results run by ascending group id. With groups 1, 2, 3 and member rows for 1, 1, 3,
        // the third row waits while group 2 gets an empty section. member_waiting is tested first,
        // since after the last row there is no column to read.
        for (; member_waiting && members.number(0) == groups.number(0);
             member_waiting = members.next_row()) {
            files += append_path_row(rows, members, 1);
        }
        section->addChildren(rows);
        sections.append(section);
    }
    files += add_path_rows(ungrouped, ungrouped_paths);
    sections.append(current_notes_section(db));
    place_sections(tree, sections);
    return files;
}

int floor_refresh_per_group(sqlite3* db, QTreeWidget& tree) {
    Query groups(db, "SELECT id, name FROM groups");
    Query members(db,
                  "SELECT n.file_path, n.note_text FROM file_groups fg JOIN notes n ON "
                  "n.file_path = fg.file_path WHERE fg.group_id = ? GROUP BY n.file_path, "
                  "n.note_text ORDER BY min(fg.id), n.note_text, min(n.id)");
    Query ungrouped_paths(db, kUngroupedSql);

    tree.clear();
    QTreeWidgetItem* ungrouped = make_section(QStringLiteral("Ungrouped"));
    QList<QTreeWidgetItem*> sections{ungrouped};
    int files = 0;
    while (groups.next_row()) {
        QTreeWidgetItem* section = make_section(groups.text(1));
        // The previous group's run ended in a reset, so the same statement starts afresh with the
        // new id.
        members.bind(1, groups.number(0));
        files += add_path_rows(section, members);
        sections.append(section);
    }
    files += add_path_rows(ungrouped, ungrouped_paths);
    sections.append(current_notes_section(db));
    place_sections(tree, sections);
    return files;
}

}  // namespace pathwick::bench
