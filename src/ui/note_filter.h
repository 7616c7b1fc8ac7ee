#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/note_rows.h"
#include "ui/folded_text.h"

// Find: the tree's rows narrowed to those whose path or whole note holds the
// typed text, or that belong to a group whose name holds it, compared as
// folded text (folded_text.h). A section none of whose rows match is left
// out; the stored rows and their order are untouched.
//
// Beside the tree it keeps, for each section, the folded texts of only the
// rows whose fold is more than their ASCII letters lowered; every other row
// is compared on its own stored bytes. A keystroke compares bytes and folds
// nothing. The model stays attached to the tree below while no text is
// typed, so that what it keeps follows the tree's changes, and shows rows
// only while a text is set.
//
// A full read's rows are folded on threads after the tree shows them, and
// again after the rows are reordered; a change of rows folds only those
// rows, at once. A text typed while the folding runs is answered when it
// ends; meanwhile every row shows, and no count of them is an answer.
// Before the rows below change or go, the folding is stopped and its
// threads joined.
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
    ~NoteFilterModel() override;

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
    // So it does while the folding runs.
    bool shows_everything() const;
    // Whether rows are being folded on threads, a text typed meanwhile
    // waiting for them.
    bool folding() const { return folding_ != nullptr; }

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
    // The rows shown changed: a new text, or a change below, or the
    // folding began (the text's answer is not known until it ends).
    void shown_rows_changed();

  private:
    // One section of the tree below, as the find compares it: its group's
    // name folded, and the rows whose fold is more than ASCII lowered, in
    // order, with their texts folded one after the other (the path, then the
    // note, each ended by kFoldedBreak) and where each row's texts end. A
    // section of ASCII rows keeps nothing.
    struct FoldedSection {
        std::string group_name;  // empty for the fixed sections
        std::vector<std::uint32_t> rows;
        std::string texts;
        std::vector<std::uint32_t> ends;
        bool stale = true;  // not folded yet
        std::string_view texts_of(std::size_t entry) const;
    };
    struct ShownSection {
        int source = 0;         // the section's row in the tree below
        std::vector<int> rows;  // its rows shown, ascending
        bool operator==(const ShownSection&) const = default;
    };
    using Shown = std::vector<ShownSection>;
    class Folding;

    const NoteTreeModel& rows() const;
    std::size_t row_count(int section) const;
    void start_folding();
    void stop_folding(bool keep_done);
    void folding_done(std::uint64_t run);
    void refold_rows(int section, std::size_t first, std::size_t removed, std::size_t added);
    void refold_group_names(int first, int last);
    std::vector<int> matching_rows(int section, const std::vector<int>* candidates) const;
    bool is_kept(int section, int row) const;
    std::optional<ShownSection> shown_section(int section,
                                              const std::vector<int>* candidates) const;
    Shown asked_sections(const std::vector<std::pair<int, const std::vector<int>*>>& sections);
    Shown shown_rows();
    Shown narrowed_rows();
    Shown every_row_shown() const;
    Shown answer();
    Shown::iterator shown_at(int source_section);
    int shown_position(int source_section) const;
    void begin_layout_change();
    void end_layout_change();
    void show(Shown shown);
    std::optional<ShownSection> reasked_section(int section, std::size_t first,
                                                std::size_t removed, std::size_t added);
    void set_shown_section(int section, std::optional<ShownSection> now);
    void sections_changed(int first, int removed, int added);
    void sections_moved(int first, int last, int to);
    void source_rows_changed(const QModelIndex& parent, int first, int removed, int added);
    void source_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                             const QList<int>& roles);
    void forward_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                              const QList<int>& roles);

    QString text_;
    FoldedNeedle needle_{QString()};
    // What keep_shown keeps, until the text changes: stored paths and
    // Current note ids.
    std::vector<SqlValue> kept_paths_;
    std::vector<std::int64_t> kept_current_notes_;
    std::vector<FoldedSection> folded_;
    // The folding on threads, while it runs.
    std::unique_ptr<Folding> folding_;
    std::uint64_t folding_runs_ = 0;
    Shown shown_;
    // The indexes kept on this model while the tree below changes, and the
    // source rows they stood for.
    QModelIndexList kept_;
    QList<QPersistentModelIndex> kept_sources_;
    bool in_layout_change_ = false;
    // A text was set while the folding ran: every row shows until it ends,
    // and then the text's answer.
    bool answer_owed_ = false;
};

}  // namespace pathwick
