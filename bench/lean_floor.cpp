/*
 * Reads the notes database into a compact tree and shows it through a two-level Qt model.
 * read_lean_tree copies the texts into large blocks, drops repeated notes, and builds sections
 * that hold row numbers rather than rows: ungrouped notes first, then the groups, then the current
 * notes. LeanTreeModel takes the finished tree in reset and answers the view from it without
 * touching the database again. Whether a path is a regular file is asked only when the view wants
 * its colour, and is then remembered until the next reset.
 */
#include "lean_floor.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pathwick::bench {
namespace {

constexpr int kColumns = 3;
constexpr int kPreviewChars = 300;
constexpr quintptr kSectionRow = 0;  // internalId of a section; a row's is its section + 1

// A NULL column gives an empty view. The bytes belong to SQLite and last only until the statement
// moves on, so callers must use them at once or copy them with LeanBytes::keep.
std::string_view column_bytes(sqlite3_stmt* stmt, int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return {bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

// The rows' first appearance of each path: an open-addressed table of row
// numbers, no node per path.
class FirstOfPath {
  public:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    explicit FirstOfPath(const std::vector<LeanRow>& rows) : rows_(rows) {
        // The size is a power of two, so the mask can stand in for a modulo, and at least twice
        // the row count, so a probe always meets an empty slot and stops. Ten rows need 20 slots
        // and get 32, with mask 31.
        std::size_t size = 16;
        while (size < rows.size() * 2) size *= 2;
        slots_.assign(size, kNone);
        mask_ = size - 1;
    }
    // The slot of `path`: its first row, or kNone where it would go.
    std::uint32_t& slot(std::string_view path) {
        // Probes slot by slot from the hash and wraps at the end. The result is a reference: a
        // caller claims an empty slot by writing a row number into it, while one that only looks
        // up leaves kNone there.
        for (std::size_t i = std::hash<std::string_view>()(path) & mask_;; i = (i + 1) & mask_) {
            std::uint32_t& slot = slots_[i];
            if (slot == kNone || rows_[slot].path == path) return slot;
        }
    }

  private:
    const std::vector<LeanRow>& rows_;
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

// Runs `sql` and hands each row to `on_row`.
template <typename OnRow>
void scan(sqlite3* db, const char* sql, OnRow on_row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) on_row(stmt);
    // Finalized before the result is checked, so a failed step does not leave the statement open
    // when this throws.
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

}  // namespace

std::string_view LeanBytes::keep(std::string_view bytes) {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    // A text that does not fit starts a new block and the rest of the old one is given up; a text
    // above 1 MiB gets a block of its own size. Blocks are never resized, so views handed out
    // earlier stay valid as long as the blocks live.
    if (bytes.size() > left_) {
        const std::size_t size = std::max(kBlock, bytes.size());
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
        free_ = blocks_.back().get();
        left_ = size;
    }
    char* at = free_;
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    free_ += bytes.size();
    left_ -= bytes.size();
    return {at, bytes.size()};
}

LeanTree read_lean_tree(sqlite3* db) {
    LeanTree tree;
    // Notes in id order: a row is a distinct (path, note), kept at its first id.
    // A path's first row is kept in one flat map; its other distinct notes
    // (rare) are chained from it, so that a path costs no allocation of its own.
    scan(db, "SELECT count(*) FROM notes", [&](sqlite3_stmt* stmt) {
        tree.rows.reserve(static_cast<std::size_t>(sqlite3_column_int64(stmt, 0)) + 16);
    });
    scan(db, "SELECT file_path, note_text FROM notes", [&](sqlite3_stmt* stmt) {
        tree.rows.push_back({tree.bytes->keep(column_bytes(stmt, 0)),
                             tree.bytes->keep(column_bytes(stmt, 1))});
    });
    constexpr std::uint32_t kNone = UINT32_MAX;
    // Taken before the current notes are appended, so the arrays sized by it cover only rows from
    // the notes table.
    const auto count = static_cast<std::uint32_t>(tree.rows.size());
    FirstOfPath first_of_path(tree.rows);
    std::vector<std::uint32_t> next_note(count, kNone);  // the path's next distinct note
    std::vector<std::uint32_t> path_of(count);           // the path's first row
    std::vector<bool> is_row(count, false);
    for (std::uint32_t i = 0; i < count; ++i) {
        // For rows (a,x), (b,y), (a,z), (a,x), rows 0 and 1 claim slots, row 2 is chained as
        // next_note[0] = 2, and row 3 repeats row 0, so it is neither chained nor marked in
        // is_row.
        std::uint32_t& first = first_of_path.slot(tree.rows[i].path);
        if (first == kNone) {
            first = i;
            path_of[i] = i;
            is_row[i] = true;
            continue;
        }
        path_of[i] = first;
        std::uint32_t last = first;
        bool repeated = tree.rows[last].note == tree.rows[i].note;
        // Without a repeat the walk stops at the end of the chain, so `last` is where the new note
        // is linked.
        while (!repeated && next_note[last] != kNone) {
            last = next_note[last];
            repeated = tree.rows[last].note == tree.rows[i].note;
        }
        if (!repeated) {
            next_note[last] = i;
            is_row[i] = true;
        }
    }

    // Must stay section 0: the loop that places ungrouped notes addresses it by that number.
    tree.sections.push_back({"Ungrouped", {}});
    std::unordered_map<std::int64_t, std::uint32_t> section_of_group;
    scan(db, "SELECT id, name FROM groups", [&](sqlite3_stmt* stmt) {
        section_of_group[sqlite3_column_int64(stmt, 0)] =
            static_cast<std::uint32_t>(tree.sections.size());
        tree.sections.push_back({std::string(column_bytes(stmt, 1)), {}});
    });

    // Memberships in id order: a path's first membership in a group places
    // it; its notes follow in text order, as the program's statement sorts.
    // A path's first section is kept beside it; the rare later ones in a set.
    std::vector<bool> grouped(count, false);
    std::vector<std::uint32_t> first_section(count, kNone);
    std::unordered_set<std::uint64_t> placed_again;  // section << 32 | the path's first row
    std::vector<std::uint32_t> notes;
    scan(db, "SELECT file_path, group_id FROM file_groups", [&](sqlite3_stmt* stmt) {
        const std::uint32_t first = first_of_path.slot(column_bytes(stmt, 0));
        // A member file without notes adds no row.
        if (first == kNone) return;
        // Set before the group is looked up, so a path whose only membership names an unknown
        // group shows neither there nor under Ungrouped.
        grouped[first] = true;
        const auto section = section_of_group.find(sqlite3_column_int64(stmt, 1));
        if (section == section_of_group.end()) return;
        // Memberships of one path in sections 2, 2, 3, 3 place it at the first and third: the
        // second equals first_section, and the fourth is already in placed_again.
        if (first_section[first] == kNone) {
            first_section[first] = section->second;
        } else if (first_section[first] == section->second ||
                   !placed_again.insert((std::uint64_t{section->second} << 32) | first).second) {
            return;
        }
        auto& rows = tree.sections[section->second].rows;
        if (next_note[first] == kNone) {
            rows.push_back(first);
            return;
        }
        notes.clear();
        for (std::uint32_t note = first; note != kNone; note = next_note[note]) notes.push_back(note);
        // Notes in a chain are distinct, so there are no ties and an unstable sort gives one fixed
        // order.
        std::sort(notes.begin(), notes.end(), [&](std::uint32_t a, std::uint32_t b) {
            return tree.rows[a].note < tree.rows[b].note;
        });
        rows.insert(rows.end(), notes.begin(), notes.end());
    });

    for (std::uint32_t i = 0; i < count; ++i) {
        // `grouped` is set only at a path's first row, hence the step through path_of. This has to
        // wait until all memberships are read.
        if (is_row[i] && !grouped[path_of[i]]) tree.sections[0].rows.push_back(i);
    }

    LeanSection current{"Current Notes", {}};
    scan(db, "SELECT id, note_text FROM Current_notes", [&](sqlite3_stmt* stmt) {
        // Current notes join the same row vector. It may reallocate, which does no harm because
        // sections hold numbers and the texts live in the blocks.
        current.rows.push_back(static_cast<std::uint32_t>(tree.rows.size()));
        tree.rows.push_back(
            {tree.bytes->keep("Current Note " + std::to_string(sqlite3_column_int64(stmt, 0))),
             tree.bytes->keep(column_bytes(stmt, 1))});
    });
    tree.sections.push_back(std::move(current));
    return tree;
}

void LeanTreeModel::reset(LeanTree tree) {
    beginResetModel();
    tree_ = std::move(tree);
    // One entry per section and row, shaped like the sections: 0 not asked yet, 1 a regular file,
    // 2 anything else. A new tree needs new ones, or old answers would colour other paths.
    kinds_.assign(tree_.sections.size(), {});
    for (std::size_t i = 0; i < tree_.sections.size(); ++i)
        kinds_[i].assign(tree_.sections[i].rows.size(), 0);
    kinds_asked_ = 0;
    endResetModel();
}

QModelIndex LeanTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumns) return {};
    if (!parent.isValid()) {
        return row < static_cast<int>(tree_.sections.size()) ? createIndex(row, column, kSectionRow)
                                                             : QModelIndex();
    }
    if (parent.internalId() != kSectionRow) return {};
    const auto& rows = tree_.sections[static_cast<std::size_t>(parent.row())].rows;
    if (row >= static_cast<int>(rows.size())) return {};
    // Row 5 of section 2 gets internalId 3, from which parent() finds section 2 again.
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex LeanTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kSectionRow) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kSectionRow);
}

int LeanTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(tree_.sections.size());
    if (parent.internalId() != kSectionRow || parent.column() != 0) return 0;
    return static_cast<int>(tree_.sections[static_cast<std::size_t>(parent.row())].rows.size());
}

int LeanTreeModel::columnCount(const QModelIndex&) const {
    return kColumns;
}

QVariant LeanTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (index.internalId() == kSectionRow) {
        if (role != Qt::DisplayRole || index.column() != 0) return {};
        return QString::fromStdString(tree_.sections[static_cast<std::size_t>(index.row())].name);
    }
    const std::size_t section = index.internalId() - 1;
    const LeanRow& row =
        tree_.rows[tree_.sections[section].rows[static_cast<std::size_t>(index.row())]];
    if (role == Qt::DisplayRole) {
        if (index.column() == 1)
            return QString::fromUtf8(row.path.data(), static_cast<qsizetype>(row.path.size()));
        if (index.column() == 2) {
            const QString note =
                QString::fromUtf8(row.note.data(), static_cast<qsizetype>(row.note.size()));
            // The limit counts QString's UTF-16 units: 301 of them become 300 plus three dots.
            return note.size() > kPreviewChars ? note.left(kPreviewChars) + "..." : note;
        }
        return {};
    }
    if (role == Qt::ForegroundRole && index.column() == 1) {
        // The answer is stored per place in the tree, so a path shown in two sections is tested
        // once in each.
        std::uint8_t& kind = kinds_[section][static_cast<std::size_t>(index.row())];
        if (kind == 0) {
            ++kinds_asked_;
            kind = QFileInfo(QString::fromUtf8(row.path.data(), static_cast<qsizetype>(row.path.size())))
                           .isFile()
                       ? 1
                       : 2;
        }
        return QBrush(kind == 1 ? QColor(Qt::blue) : QColor(Qt::darkGreen));
    }
    return {};
}

int LeanTreeModel::total_rows() const {
    // Sections count as rows too: three sections with 3, 0 and 2 notes give 8.
    int rows = 0;
    for (const LeanSection& section : tree_.sections)
        rows += 1 + static_cast<int>(section.rows.size());
    return rows;
}

}  // namespace pathwick::bench
