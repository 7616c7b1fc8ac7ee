/*
 * Filters a tree of notes by a typed text and shows the result as a two-level Qt model. The
 * constructor folds every section into one searchable buffer; set_text then searches these buffers
 * and replaces the list of shown sections, each with the positions of its matching rows. The model
 * methods read through that list, or straight from the tree while the text is empty. The
 * constructor leaves the folded buffers in the tree's section order, and the section numbers kept
 * by a search index both.
 */
#include "find_floor.h"

#include <QString>
#include <cstring>

#include "ui/folded_text.h"

namespace pathwick::bench {
namespace {

constexpr int kColumns = 3;
// The internalId of a section; a row below one carries its section's shown position plus 1, so
// that 0 stays free for sections.
constexpr quintptr kSectionRow = 0;

}  // namespace

FindFloorModel::FindFloorModel(LeanTree tree) : tree_(std::move(tree)) {
    for (const LeanSection& section : tree_.sections) {
        FoldedSection folded{pathwick::folded(section.name), {}, {}};
        for (const std::uint32_t row : section.rows) {
            // A break after the path and after the note keeps a match from running across them,
            // unless the typed text holds a break itself. `ends` marks where each row stops: 2
            // path bytes and 1 note byte take 5 bytes with both breaks, so the next row starts at
            // 5.
            append_folded(folded.texts, tree_.rows[row].path);
            folded.texts.push_back(kFoldedBreak);
            append_folded(folded.texts, tree_.rows[row].note);
            folded.texts.push_back(kFoldedBreak);
            folded.ends.push_back(static_cast<std::uint32_t>(folded.texts.size()));
        }
        folded_.push_back(std::move(folded));
    }
}

void FindFloorModel::set_text(const std::string& folded) {
    // If the old text occurs anywhere in the new one, whatever holds the new text also held the
    // old, so only the sections and rows now shown can still match. This must be worked out before
    // text_ is overwritten below.
    const bool narrowing = !all_ && folded.find(text_) != std::string::npos;
    std::vector<Shown> shown;
    if (!folded.empty()) {
        const auto holds = [&](const FoldedSection& section, std::uint32_t row) {
            const std::uint32_t start = row == 0 ? 0 : section.ends[row - 1];
            return memmem(section.texts.data() + start, section.ends[row] - start, folded.data(),
                          folded.size()) != nullptr;
        };
        const auto ask = [&](std::uint32_t s, const std::vector<std::uint32_t>* candidates) {
            const FoldedSection& section = folded_[s];
            Shown kept{s, {}};
            // A matching group name keeps all the section's candidates, and keeps the section
            // itself even when it has no rows.
            const bool by_name = section.name.find(folded) != std::string::npos;
            if (candidates) {
                for (const std::uint32_t row : *candidates) {
                    if (by_name || holds(section, row)) kept.rows.push_back(row);
                }
            } else {
                for (std::uint32_t row = 0; row < section.ends.size(); ++row) {
                    if (by_name || holds(section, row)) kept.rows.push_back(row);
                }
            }
            if (by_name || !kept.rows.empty()) shown.push_back(std::move(kept));
        };
        if (narrowing) {
            for (const Shown& before : shown_) ask(before.section, &before.rows);
        } else {
            for (std::uint32_t s = 0; s < folded_.size(); ++s) ask(s, nullptr);
        }
    }
    // The search is finished before the reset starts, since narrowing still reads the old shown_.
    beginResetModel();
    text_ = folded;
    all_ = folded.empty();
    shown_ = std::move(shown);
    endResetModel();
}

int FindFloorModel::shown_rows() const {
    // Section lines are not counted, and a note placed in two sections counts twice.
    std::size_t rows = 0;
    if (all_) {
        for (const LeanSection& section : tree_.sections) rows += section.rows.size();
    } else {
        for (const Shown& section : shown_) rows += section.rows.size();
    }
    return static_cast<int>(rows);
}

const LeanSection& FindFloorModel::section_of(const QModelIndex& index) const {
    const std::size_t shown = index.internalId() == kSectionRow
                                  ? static_cast<std::size_t>(index.row())
                                  : index.internalId() - 1;
    return tree_.sections[all_ ? shown : shown_[shown].section];
}

std::uint32_t FindFloorModel::row_of(std::size_t shown_section, int row) const {
    if (all_) return tree_.sections[shown_section].rows[static_cast<std::size_t>(row)];
    const Shown& shown = shown_[shown_section];
    // Two steps: shown.rows holds positions within the section, which in turn holds row numbers of
    // the tree. With section rows {7, 9} and shown rows {1}, row 0 is tree row 9.
    return tree_.sections[shown.section].rows[shown.rows[static_cast<std::size_t>(row)]];
}

QModelIndex FindFloorModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kColumns) return {};
    if (!parent.isValid()) {
        return row < rowCount() ? createIndex(row, column, kSectionRow) : QModelIndex();
    }
    if (parent.internalId() != kSectionRow || row >= rowCount(parent)) return {};
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex FindFloorModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kSectionRow) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kSectionRow);
}

int FindFloorModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(all_ ? tree_.sections.size() : shown_.size());
    // Children hang from column 0 of a section alone; a note row has none.
    if (parent.internalId() != kSectionRow || parent.column() != 0) return 0;
    const auto shown = static_cast<std::size_t>(parent.row());
    return static_cast<int>(all_ ? tree_.sections[shown].rows.size() : shown_[shown].rows.size());
}

int FindFloorModel::columnCount(const QModelIndex&) const {
    return kColumns;
}

Qt::ItemFlags FindFloorModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return index.internalId() == kSectionRow ? flags : flags | Qt::ItemNeverHasChildren;
}

QVariant FindFloorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    if (index.internalId() == kSectionRow) {
        return index.column() == 0 ? QString::fromStdString(section_of(index).name) : QVariant();
    }
    const LeanRow& row = tree_.rows[row_of(index.internalId() - 1, index.row())];
    if (index.column() == 1)
        return QString::fromUtf8(row.path.data(), static_cast<qsizetype>(row.path.size()));
    if (index.column() == 2)
        return QString::fromUtf8(row.note.data(), static_cast<qsizetype>(row.note.size())).left(300);
    return {};
}

}  // namespace pathwick::bench
