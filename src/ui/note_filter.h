#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/note_rows.h"
#include "ui/folded_text.h"

// Find: the tree's rows narrowed to those whose path or whole note holds the
// typed text, or that belong to a group whose name holds it, compared as
// folded text (folded_text.h). A section none of whose rows match is left
// out; the stored rows and their order are untouched.
//
// Beside the tree it keeps every row's texts folded, one buffer per section,
// folded again only for the sections a change touched: a keystroke compares
// bytes and folds nothing. The model stays attached to the tree below while
// no text is typed, so that the folded texts follow its changes, and shows
// rows only while a text is set.
//
// A new text, or a change in the tree below, shows as one layout change of
// the rows that stay, not as a removal per run of rows that went: at 100,000
// rows a find can drop tens of thousands of runs, and a view pays for each
// removal with every index it keeps (each open section).
namespace pathwick {

class NoteTreeModel;

class NoteFilterModel : public QAbstractProxyModel {
    Q_OBJECT

  public:
    explicit NoteFilterModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    // A new text ends what keep_shown kept. An empty text shows no rows.
    void set_text(const QString& text);
    const QString& text() const { return text_; }
    // The rows of these stored paths and of this Current note show while
    // the text stays as it is, whether they hold it or not: a note saved
    // during a find does not vanish from under the user.
    void keep_shown(const std::vector<SqlValue>& paths, std::optional<std::int64_t> current_note);
    // How many rows below the sections are shown.
    int shown_row_count() const;
    // Whether the text shows every section and every row: the tree below
    // then shows as well as this model, without laying out its rows anew.
    bool shows_everything() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& shown) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;

  signals:
    // The rows shown changed: a new text, or a change below.
    void shown_rows_changed();

  private:
    // One section of the tree below, folded: each row's texts one after the
    // other, each text ended by kFoldedBreak (a path row's path, then its
    // note), and where each row ends.
    struct FoldedSection {
        std::string texts;
        std::vector<std::uint32_t> ends;
        std::string group_name;  // folded; empty for the fixed sections
        bool stale = true;
    };
    struct ShownSection {
        int source = 0;         // the section's row in the tree below
        std::vector<int> rows;  // its rows shown, ascending
        bool operator==(const ShownSection&) const = default;
    };
    using Shown = std::vector<ShownSection>;

    const NoteTreeModel& rows() const;
    FoldedSection fold_section(int section) const;
    std::string folded_row(int section, int row) const;
    void fold_stale_sections();
    std::vector<int> matching_rows(int section, const std::vector<int>* candidates) const;
    bool is_kept(int section, int row) const;
    std::optional<ShownSection> shown_section(int section,
                                              const std::vector<int>* candidates) const;
    Shown asked_sections(const std::vector<std::pair<int, const std::vector<int>*>>& sections);
    Shown shown_rows();
    Shown narrowed_rows();
    int shown_position(int source_section) const;
    void begin_layout_change();
    void end_layout_change();
    void show(Shown shown);
    void refilter_section(int section);
    void source_rows_changed(const QModelIndex& parent);
    void source_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                             const QList<int>& roles);

    QString text_;
    FoldedNeedle needle_{QString()};
    // What keep_shown keeps, until the text changes: stored paths and
    // Current note ids.
    std::vector<SqlValue> kept_paths_;
    std::vector<std::int64_t> kept_current_notes_;
    std::vector<FoldedSection> folded_;
    Shown shown_;
    // The indexes kept on this model while the tree below changes, and the
    // source rows they stood for.
    QModelIndexList kept_;
    QList<QPersistentModelIndex> kept_sources_;
    bool in_layout_change_ = false;
};

}  // namespace pathwick
