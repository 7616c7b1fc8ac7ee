#pragma once

#include <QAbstractItemModel>
#include <cstdint>
#include <string>
#include <vector>

#include "lean_floor.h"

// The floor of a find over a tree of notes: every row's texts folded once
// into one buffer per section (the fold itself is not timed; the program
// keeps folded only the rows beyond ASCII, and searches the others on their
// own bytes), and each keystroke a plain search of each row still in
// question (those the last text matched when the text grew, else all),
// the group names too, into vectors of row numbers. A minimal model shows
// the matching rows and the sections that hold them; empty, the text shows
// every row without asking any. The view lays them out and paints; a row
// below a section says it has no rows of its own, which spares the view a
// look among its open rows for each.
namespace pathwick::bench {

class FindFloorModel : public QAbstractItemModel {
  public:
    explicit FindFloorModel(LeanTree tree);

    // `folded` is the typed text folded as the program folds it.
    void set_text(const std::string& folded);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int shown_rows() const;

  private:
    struct FoldedSection {
        std::string name;
        std::string texts;
        std::vector<std::uint32_t> ends;
    };
    struct Shown {
        std::uint32_t section;
        std::vector<std::uint32_t> rows;
    };
    const LeanSection& section_of(const QModelIndex& index) const;
    std::uint32_t row_of(std::size_t shown_section, int row) const;

    LeanTree tree_;
    std::vector<FoldedSection> folded_;
    std::string text_;
    bool all_ = true;
    std::vector<Shown> shown_;
};

}  // namespace pathwick::bench
