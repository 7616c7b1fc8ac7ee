#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "db/note_rows.h"
#include "ui/folded_text.h"

// Find: the tree's rows narrowed to those whose path or whole note holds the
// typed text (FoldedNeedle). The sections stay, holding their matching rows;
// the stored rows and their order are untouched.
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
    // A new text ends what keep_shown kept.
    void set_text(const QString& text);
    const QString& text() const { return text_; }
    // The rows of these stored paths and of this Current note show while
    // the text stays as it is, whether they hold it or not: a note saved
    // during a find does not vanish from under the user.
    void keep_shown(const std::vector<SqlValue>& paths, std::optional<std::int64_t> current_note);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex mapToSource(const QModelIndex& shown) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;

  private:
    // The source rows shown in each section, in the source's order.
    using Shown = std::vector<std::vector<int>>;

    const NoteTreeModel& rows() const;
    std::vector<int> matching_rows(int section, const std::vector<int>& candidates) const;
    bool is_kept(const FileNote& row) const;
    bool is_kept(const CurrentNote& row) const;
    std::vector<int> shown_in_section(int section) const;
    Shown shown_rows() const;
    Shown narrowed_rows() const;
    void begin_layout_change();
    void end_layout_change();
    void source_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                             const QList<int>& roles);

    QString text_;
    FoldedNeedle needle_{QString()};
    // What keep_shown keeps, until the text changes: stored paths and
    // Current note ids.
    std::vector<SqlValue> kept_paths_;
    std::vector<std::int64_t> kept_current_notes_;
    Shown shown_;
    // The indexes kept on this model while the tree below changes, and the
    // source rows they stood for.
    QModelIndexList kept_;
    QList<QPersistentModelIndex> kept_sources_;
};

}  // namespace pathwick
