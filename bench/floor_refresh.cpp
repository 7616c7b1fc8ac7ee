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
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void bind(int index, sqlite3_int64 value) {
        sqlite3_reset(stmt_);
        if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
    }
    bool next_row() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail();
        sqlite3_reset(stmt_);
        return false;
    }
    sqlite3_int64 number(int column) const { return sqlite3_column_int64(stmt_, column); }
    QString text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column));
    }

private:
    [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

QTreeWidgetItem* add_section(QTreeWidget& tree, const QString& text) {
    auto* section = new QTreeWidgetItem(&tree, QStringList{text});
    section->setExpanded(true);
    return section;
}

// Rows of (path, note); returns how many paths are regular files.
int add_path_rows(QTreeWidgetItem* section, Query& query) {
    int files = 0;
    QList<QTreeWidgetItem*> rows;
    while (query.next_row()) {
        const QString path = query.text(0);
        if (QFileInfo(path).isFile()) ++files;
        rows.append(new QTreeWidgetItem(QStringList{QString(), path, query.text(1)}));
    }
    section->addChildren(rows);
    return files;
}

}  // namespace

int floor_refresh(sqlite3* db, QTreeWidget& tree) {
    Query groups(db, "SELECT id, name FROM groups");
    Query members(db,
                  "SELECT DISTINCT n.file_path, n.note_text FROM notes n JOIN "
                  "file_groups fg ON n.file_path = fg.file_path WHERE fg.group_id = ?");
    Query ungrouped_paths(db,
                          "SELECT DISTINCT file_path, note_text FROM notes WHERE file_path NOT "
                          "IN (SELECT file_path FROM file_groups)");
    Query current_notes(db, "SELECT id, note_text FROM Current_notes");

    tree.clear();
    QTreeWidgetItem* ungrouped = add_section(tree, QStringLiteral("Ungrouped"));
    int files = 0;
    while (groups.next_row()) {
        QTreeWidgetItem* section = add_section(tree, groups.text(1));
        members.bind(1, groups.number(0));
        files += add_path_rows(section, members);
    }
    files += add_path_rows(ungrouped, ungrouped_paths);

    QTreeWidgetItem* current = add_section(tree, QStringLiteral("Current Notes"));
    QList<QTreeWidgetItem*> rows;
    while (current_notes.next_row()) {
        const QString label = QStringLiteral("Current Note %1").arg(current_notes.number(0));
        rows.append(new QTreeWidgetItem(QStringList{QString(), label, current_notes.text(1)}));
    }
    current->addChildren(rows);
    return files;
}

}  // namespace pathwick::bench
