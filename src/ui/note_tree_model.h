#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "db/note_rows.h"
#include "ui/row_kinds.h"
#include "ui/tree_rows.h"

// The tree's rows as the store read them, kept as read: the stored values in
// vectors, one per section. What a row shows (its text, its 300-character
// preview, its colour) is made only when the view asks, for the rows on
// screen; a change touches only the rows it changed.
namespace pathwick {

// What a missing path's mark, and its row's menu, say of the place where the
// file or folder was found again: "Found at NEW — Relink".
QString found_at_text(const QString& place);

class NoteTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    explicit NoteTreeModel(QObject* parent = nullptr);
    ~NoteTreeModel() override;

    // Everything a full read gave; the sections in the order the tree shows.
    void reset(TreeContents contents);
    // No rows at all, their memory given back (a hidden window's tree).
    void clear();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Orders the rows of each section by the column (the tree column: as
    // stored), until the next full read, which is ordered the same way.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // When the row's note was made and last changed; nothing when unknown.
    std::optional<NoteTimes> note_times(const FileNoteView& note) const;

    // What a row is and what it keeps. Each gives nothing (nullptr) for a
    // row of another kind.
    std::optional<SectionKind> section_kind(const QModelIndex& index) const;
    std::optional<FileNoteView> file_note(const QModelIndex& index) const;
    const CurrentNote* current_note(const QModelIndex& index) const;
    const Group* group(const QModelIndex& section) const;
    // The stored rows of the section at top-level row `section`, in order:
    // its path rows, or its Current notes (the other one empty).
    const FileNoteList& file_rows(int section) const;
    std::span<const CurrentNote> current_rows(int section) const;

    // Changes stored through this program, shown by their rows.
    // Every row of each path is replaced by the rows given for it, where a
    // full read would place them; false when a group they name has no
    // section here (the tree then needs a full read).
    bool replace_path_rows(const std::vector<PathRows>& paths);
    void insert_group(TreeContents::GroupSection group);
    void remove_group(std::int64_t group_id);
    void save_current_note(const CurrentNote& note);
    void remove_current_note(std::int64_t note_id);
    // Moves a row among its siblings to `position` (a drag): the view's
    // order only, which a full read puts back.
    void move_row(const QModelIndex& row, int position);

    // What tells whether a change can still be shown by its rows: the data
    // version and the NULL membership of the last full read, and whether a
    // drag has reordered rows since.
    std::uint64_t data_version() const { return data_version_; }
    // The rows now are those a full read at `data_version` would give.
    void rows_read_at(std::uint64_t data_version) { data_version_ = data_version; }
    bool null_membership() const { return null_membership_; }
    bool reordered() const { return reordered_; }

    // Where the rows that a reset or a clear replaces go: by default they are
    // freed at once; `discard` may free them on another thread, so that
    // letting go of a large tree never holds up the GUI thread.
    void set_discard(std::function<void(std::shared_ptr<void> rows)> discard);

    // The paths' times are not read with the rows (TreeContents::times_read
    // false). The rows on screen ask for theirs: a row whose cells are
    // painted or whose tooltip is asked puts its path in a batch, which
    // `on_wanted` gets once per turn of the event loop, and
    // apply_path_times takes the answers, for that fill only. Rows ordered
    // by the Changed column need every path's: then `on_times_wanted` is
    // asked with the fill's number, and apply_times takes them for that
    // fill only. A change shown meanwhile keeps its own times.
    void set_times_of_paths_wanted(
        std::function<void(std::uint64_t fill, std::vector<SqlValue> paths)> on_wanted);
    void apply_path_times(std::uint64_t fill, const std::vector<SqlValue>& paths,
                          const std::vector<std::optional<NoteTimes>>& times);
    void set_times_wanted(std::function<void(std::uint64_t fill)> on_times_wanted);
    // The times as the model keeps them: to the second (the window shows
    // minutes), 16 bytes a path. Made on any thread, so that a million paths
    // are put in shape off the GUI thread.
    struct KeptTimes {
        std::uint64_t key;
        std::uint32_t created_s;
        std::uint32_t changed_s;
    };
    struct PathTimesKept {
        std::vector<KeptTimes> entries;  // ordered by key
        std::vector<bool> first_seen;    // beside them, entry for entry
    };
    static PathTimesKept kept(PathTimes times);
    void apply_times(std::uint64_t fill, PathTimesKept times);
    void apply_times(std::uint64_t fill, PathTimes times) { apply_times(fill, kept(std::move(times))); }
    // True from a fill that asked for its times until they came.
    bool times_pending() const { return times_asked_ == fill_ && !all_times_known(); }

    // File kinds on demand: a file row's colour asked for the first time in a
    // fill asks row_kinds() for its path, which calls `on_kind_wanted` once
    // per path while it is out; apply_kind colours every row that waits for
    // the path.
    void set_kind_wanted(std::function<void(const QString&)> on_kind_wanted);
    const RowKinds& row_kinds() const { return kinds_; }
    void apply_kind(const QString& path, PathKind kind);
    // Where a path that is missing was found again (PathKindLookup's
    // find_moved): its rows' mark and tooltip offer the relink, and so does
    // the row's menu (row_kinds().found_at). Kept for this fill.
    void apply_found(const QString& path, const QString& place);

  signals:
    // Before a row's texts are written where they stand (a saved note whose
    // rows stay), and before the rows go with the model: what reads them on
    // other threads stops first. Qt's own signals tell every other change
    // before it.
    void texts_about_to_change();

  private:
    struct Section;
    Section* section_at(const QModelIndex& index) const;
    Section* find_group_section(std::int64_t group_id) const;
    Section* find_section(SectionKind kind) const;
    QModelIndex section_index(const Section& section) const;
    void renumber_sections(std::size_t from);
    void insert_section(std::size_t position, std::unique_ptr<Section> section);
    template <typename IsRemoved>
    void remove_file_rows(Section& section, IsRemoved is_removed);
    void remove_rows_of_paths(const std::vector<PathRows>& paths);
    void insert_file_rows(Section& section, const FileNoteList& rows);
    void merge_file_rows(Section& section, const FileNoteList& rows, std::size_t from);
    const std::vector<FileNote>* rows_for(const Section& section, const PathRows& path) const;
    bool update_in_place(const PathRows& path);
    QVariant file_row_colour(const Section& section, const QModelIndex& index) const;
    // Puts each section's rows in the order sort_ asks (as stored without
    // one); for each section, where each row went.
    std::vector<std::vector<std::size_t>> order_rows();
    void apply_sort();

    std::vector<std::unique_ptr<Section>> sections_;
    std::uint64_t data_version_ = 0;
    bool null_membership_ = false;
    bool reordered_ = false;

    // By the hash of the path's stored value, as the rows' states keep it:
    // a few bytes a note where the path itself would double the tree's
    // memory. Two paths of one hash would show one's times for both.
    // Every path's, once read for this fill (all_times_fill_), ordered by
    // hash (a lookup is a binary search: no table's slots and nodes beside
    // the entries); the paths a change touched since, in `changed_times_`
    // (nothing: no times now); until every path's are read, those of the
    // rows shown, in `shown_times_`.
    PathTimesKept times_;
    QHash<std::uint64_t, std::optional<NoteTimes>> changed_times_;
    std::function<void(std::uint64_t)> times_wanted_;
    std::uint64_t fill_ = 0;
    bool times_missing_ = false;  // this fill's times not asked for yet
    std::uint64_t all_times_fill_ = 0;  // the fill whose every time is in times_
    // The times of rows shown, asked for by path; the paths asked for this
    // turn; the rows of each section that wait (first, last) to be painted again.
    std::function<void(std::uint64_t, std::vector<SqlValue>)> times_of_paths_wanted_;
    mutable QHash<std::uint64_t, std::optional<NoteTimes>> shown_times_;
    mutable QSet<std::uint64_t> times_asked_for_;
    mutable std::vector<SqlValue> times_batch_;
    mutable std::unordered_map<const Section*, std::pair<int, int>> rows_waiting_times_;
    void want_times(const Section& section, int row) const;
    void forget_shown_times();
    void send_times_batch();
    bool all_times_known() const;
    std::uint64_t times_asked_ = 0;
    void ask_for_times();
    // The order the user chose by a heading, kept through full reads.
    std::optional<std::pair<int, Qt::SortOrder>> sort_;

    void discard(std::vector<std::unique_ptr<Section>> sections);

    std::function<void(std::shared_ptr<void>)> discard_;
    // Mutable: asking a row's colour is what starts its path's lookup.
    mutable RowKinds kinds_;
};

}  // namespace pathwick
