#pragma once

#include <sqlite3.h>

#include <QAbstractItemModel>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The floor a tree of notes can reach in Qt: the rows read with one scan of
// `notes` and one of `file_groups` (plus the two small tables), joined in
// C++ into plain vectors, behind a lazy QAbstractItemModel that makes a row's
// text and colour only when a view asks for it (the rows on screen). Shown in
// a QTreeView with uniform row heights, it is what the program's own tree is
// measured against: same rows, same order, same file test for each row shown.
namespace pathwick::bench {

struct LeanRow {
    std::string_view path;  // as stored, UTF-8, in LeanTree's blocks
    std::string_view note;
};

// Where the rows' bytes are kept: a few large blocks that never move, so
// that a row costs no allocation of its own.
class LeanBytes {
  public:
    std::string_view keep(std::string_view bytes);

  private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

struct LeanSection {
    std::string name;
    std::vector<std::uint32_t> rows;  // into LeanTree::rows
};

// Every row once, and the sections in the tree's order: "Ungrouped", the
// groups in id order, then "Current Notes" (whose rows have the label as
// their path). A row in several groups is stored once.
struct LeanTree {
    std::unique_ptr<LeanBytes> bytes = std::make_unique<LeanBytes>();
    std::vector<LeanRow> rows;
    std::vector<LeanSection> sections;
};
LeanTree read_lean_tree(sqlite3* db);

class LeanTreeModel : public QAbstractItemModel {
  public:
    // Replaces every row, as a refresh does.
    void reset(LeanTree tree);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int total_rows() const;
    // How many rows the view asked a colour of, and so how many file tests ran.
    int kinds_looked_up() const { return static_cast<int>(kinds_asked_); }

  private:
    LeanTree tree_;
    // Per section, per row: the file test's answer once asked (1 file, 2 not).
    mutable std::vector<std::vector<std::uint8_t>> kinds_;
    mutable std::size_t kinds_asked_ = 0;
};

}  // namespace pathwick::bench
