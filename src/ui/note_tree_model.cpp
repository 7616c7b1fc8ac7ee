#include "ui/note_tree_model.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QStyle>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ui/note_preview.h"
#include "ui/stored_text.h"

namespace pathwick {

namespace {

// A file row's kind: not asked yet, being looked up, or known.
enum KindState : std::uint8_t { kNotAsked, kAsked, kFile, kDirectory, kMissing };

// Made once and shared by every row.
const QBrush& kind_colour(PathKind kind) {
    static const QBrush file_colour(QColor("blue"));
    static const QBrush directory_colour(QColor("green"));
    // A missing path shares the directory colour; the warning icon and the tooltip tell it apart.
    return kind == PathKind::file ? file_colour : directory_colour;
}

KindState state_of(PathKind kind) {
    switch (kind) {
        case PathKind::file:
            return kFile;
        case PathKind::directory:
            return kDirectory;
        case PathKind::missing:
            return kMissing;
    }
    // Reached only by a value outside the three named ones, which then gets the directory colour
    // and no warning mark.
    return kDirectory;
}

// Said of a path row where nothing exists, in its tooltip and to screen
// readers beside its mark.
const QString kNothingThere = QStringLiteral("Nothing exists at this path.");

// What the keys and the mouse do with a row, in the tooltip of its path.
const QString kPathKeys = QStringLiteral(
    "Double-click or Enter opens it, F2 edits its note, Delete deletes it; right-click for "
    "more.");
const QString kCurrentNoteKeys =
    QStringLiteral("F2 edits it, Delete deletes it; right-click to copy its text.");

// How many paths' times may be asked for and not yet come.
constexpr qsizetype kMostTimesAsked = 4096;

// A row's tooltip: its whole note, cut where a tooltip stops being readable.
constexpr qsizetype kTipLength = 4000;

}  // namespace

QString found_at_text(const QString& place) {
    return QStringLiteral("Found at %1 — Relink").arg(shown_path(place));
}

namespace {

QString whole_note_tip(std::string_view note) {
    // A few bytes more than the characters kept, so that a cut never splits
    // a character.
    const std::size_t bytes = std::min(note.size(), static_cast<std::size_t>(kTipLength) * 4);
    QString tip = QString::fromUtf8(note.data(), static_cast<qsizetype>(bytes));
    if (tip.size() > kTipLength || bytes < note.size()) tip = tip.left(kTipLength) + u'…';
    return tip;
}

int as_row(std::size_t position) {
    return static_cast<int>(position);
}

// What the model keeps beside a file row: its kind (KindState).
struct RowState {
    std::uint8_t kind;
};

// A stored time in the user's local time and the locale's format.
QString local_time(std::int64_t utc_ms) {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(utc_ms, Qt::UTC).toLocalTime(),
                              QLocale::ShortFormat);
}

QStringList time_lines(const std::optional<NoteTimes>& times) {
    if (!times) return {};
    const QString made = times->first_seen ? QStringLiteral("First seen: %1 (made before then)")
                                           : QStringLiteral("Made: %1");
    return {made.arg(local_time(times->created)),
            QStringLiteral("Changed: %1").arg(local_time(times->changed))};
}

// The key of a path's times: a full hash of its bytes, since the times are
// found by it alone.
std::uint64_t times_key(const StoredView& path) {
    return path_hash(path.stored(), path.type);
}
std::uint64_t times_key(const SqlValue& path) {
    return times_key(view_of(path));
}

// Whether row `row` of `files` shows `path`: its length and storage class,
// kept in the row, rule out nearly every other row before a byte is read.
bool shows_path(const FileNoteList& files, std::size_t row, const StoredView& path,
                std::uint32_t shape) {
    return files.path_shape(row) == shape && files[row].file_path == path;
}

std::vector<RowState> states_of(std::size_t rows) {
    return std::vector<RowState>(rows, RowState{kNotAsked});
}

// A row moved out and back in no longer waits on the lookup under way for
// it: it asks again when shown (the answer may be known already).
RowState moved_state(RowState state) {
    // Removing a row ends the persistent index it waits with, so the answer could not reach it.
    // Left as kAsked it would keep its waiting colour for good.
    if (state.kind == kAsked) state.kind = kNotAsked;
    return state;
}

}  // namespace

// A section row and the rows below it. File sections keep their rows'
// states beside them, index for index; the Current Notes section keeps notes.
struct NoteTreeModel::Section {
    SectionKind kind = SectionKind::ungrouped;
    Group group;  // a group section's id and name, as stored
    std::int64_t group_id = 0;
    FileNoteList files;
    // Mutable: asking a row's colour is what starts its lookup.
    mutable std::vector<RowState> states;
    std::vector<CurrentNote> notes;
    // Lets parent() name a row's section without searching; renumber_sections keeps it equal to
    // the place in sections_.
    int position = 0;  // among the sections

    int rows() const {
        return as_row(kind == SectionKind::current_notes ? notes.size() : files.size());
    }
};

NoteTreeModel::NoteTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

NoteTreeModel::~NoteTreeModel() {
    emit texts_about_to_change();
}

namespace {

// Ordered by hash for the binary search; of two entries of one hash the later
// stays, as a table would keep it.
void order_times(PathTimes& times) {
    const auto by_hash = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(times.begin(), times.end(), by_hash))
        std::stable_sort(times.begin(), times.end(), by_hash);
    const auto last_of_each =
        std::unique(times.rbegin(), times.rend(),
                    [](const auto& a, const auto& b) { return a.first == b.first; });
    times.erase(times.begin(), last_of_each.base());
}

}  // namespace

void NoteTreeModel::reset(TreeContents contents) {
    beginResetModel();
    std::vector<std::unique_ptr<Section>> old = std::move(sections_);
    sections_.clear();
    kinds_.clear();
    const auto file_section = [](SectionKind kind, FileNoteList rows) {
        auto section = std::make_unique<Section>();
        section->kind = kind;
        section->states = states_of(rows.size());
        section->files = std::move(rows);
        return section;
    };
    sections_.reserve(contents.groups.size() + 2);
    sections_.push_back(file_section(SectionKind::ungrouped, std::move(contents.ungrouped)));
    for (TreeContents::GroupSection& group : contents.groups) {
        auto section = file_section(SectionKind::group, std::move(group.rows));
        section->group_id = as_int(group.group.id);
        section->group = std::move(group.group);
        sections_.push_back(std::move(section));
    }
    auto current = std::make_unique<Section>();
    current->kind = SectionKind::current_notes;
    current->notes = std::move(contents.current_notes);
    sections_.push_back(std::move(current));
    renumber_sections(0);
    data_version_ = contents.data_version;
    null_membership_ = contents.null_membership;
    reordered_ = false;
    times_ = kept(std::move(contents.note_times));
    changed_times_.clear();
    forget_shown_times();
    ++fill_;
    if (contents.times_read) all_times_fill_ = fill_;
    if (sort_) apply_sort();
    endResetModel();
    discard(std::move(old));
    // Rows ordered by their times need them all.
    times_missing_ = !contents.times_read && sort_ && sort_->first == kChangedColumn;
    ask_for_times();
}

void NoteTreeModel::forget_shown_times() {
    shown_times_.clear();
    times_asked_for_.clear();
    times_batch_.clear();
    rows_waiting_times_.clear();
}

bool NoteTreeModel::all_times_known() const {
    return all_times_fill_ == fill_;
}

void NoteTreeModel::set_times_of_paths_wanted(
    std::function<void(std::uint64_t, std::vector<SqlValue>)> on_wanted) {
    times_of_paths_wanted_ = std::move(on_wanted);
}

void NoteTreeModel::want_times(const Section& section, int row) const {
    if (!times_of_paths_wanted_ || all_times_known()) return;
    const StoredView path = section.files[static_cast<std::size_t>(row)].file_path;
    const std::uint64_t key = times_key(path);
    if (changed_times_.contains(key) || shown_times_.contains(key)) return;
    // A screen holds a few dozen rows. Something that reads every row's text
    // (a type-ahead search through a million) asks no more than this; a row
    // left out asks again when it is painted.
    if (times_asked_for_.size() >= kMostTimesAsked && !times_asked_for_.contains(key)) return;
    auto [waiting, added] = rows_waiting_times_.try_emplace(&section, row, row);
    if (!added) {
        waiting->second.first = std::min(waiting->second.first, row);
        waiting->second.second = std::max(waiting->second.second, row);
    }
    if (times_asked_for_.contains(key)) return;
    times_asked_for_.insert(key);
    if (times_batch_.empty()) {
        // One request for the rows of one turn: a paint asks for dozens.
        QMetaObject::invokeMethod(
            const_cast<NoteTreeModel*>(this), [this] { const_cast<NoteTreeModel*>(this)->send_times_batch(); },
            Qt::QueuedConnection);
    }
    times_batch_.push_back(path.value());
}

void NoteTreeModel::send_times_batch() {
    if (times_batch_.empty()) return;
    times_of_paths_wanted_(fill_, std::exchange(times_batch_, {}));
}

void NoteTreeModel::apply_path_times(std::uint64_t fill, const std::vector<SqlValue>& paths,
                                     const std::vector<std::optional<NoteTimes>>& times) {
    if (fill != fill_ || paths.size() != times.size()) return;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::uint64_t key = times_key(paths[i]);
        times_asked_for_.remove(key);
        shown_times_.insert(key, times[i]);
    }
    // The Changed cells of the rows that asked are painted again; tooltips
    // read the times when they are next shown.
    const auto waiting = std::exchange(rows_waiting_times_, {});
    for (const auto& section : sections_) {
        const auto rows = waiting.find(section.get());
        if (rows == waiting.end() || section->rows() == 0) continue;
        const QModelIndex parent = section_index(*section);
        const int last = std::min(rows->second.second, section->rows() - 1);
        const int first = std::min(rows->second.first, last);
        emit dataChanged(index(first, kChangedColumn, parent), index(last, kChangedColumn, parent),
                         {Qt::DisplayRole});
    }
}

void NoteTreeModel::set_times_wanted(std::function<void(std::uint64_t)> on_times_wanted) {
    times_wanted_ = std::move(on_times_wanted);
    // Rows put in before the tree was wired up ask now.
    ask_for_times();
}

void NoteTreeModel::ask_for_times() {
    if (!times_missing_ || !times_wanted_) return;
    times_missing_ = false;
    times_asked_ = fill_;
    times_wanted_(fill_);
}

void NoteTreeModel::apply_times(std::uint64_t fill, PathTimesKept times) {
    if (fill != fill_) return;
    all_times_fill_ = fill;
    times_ = std::move(times);
    forget_shown_times();
    // Ordered by the times they did not have yet.
    if (sort_ && sort_->first == kChangedColumn) {
        const auto [column, order] = *sort_;
        sort(column, order);
    }
    // Only the Changed column shows them; tooltips ask when shown.
    for (const auto& section : sections_) {
        if (section->kind == SectionKind::current_notes || section->files.empty()) continue;
        const QModelIndex parent = section_index(*section);
        emit dataChanged(index(0, kChangedColumn, parent),
                         index(section->rows() - 1, kChangedColumn, parent), {Qt::DisplayRole});
    }
}

void NoteTreeModel::clear() {
    ++fill_;
    times_missing_ = false;
    beginResetModel();
    std::vector<std::unique_ptr<Section>> old = std::move(sections_);
    std::vector<std::unique_ptr<Section>>().swap(sections_);
    kinds_.clear();
    times_ = PathTimesKept();
    changed_times_ = {};
    forget_shown_times();
    reordered_ = false;
    endResetModel();
    discard(std::move(old));
}

void NoteTreeModel::set_discard(std::function<void(std::shared_ptr<void>)> discard) {
    discard_ = std::move(discard);
}

void NoteTreeModel::discard(std::vector<std::unique_ptr<Section>> sections) {
    // Plain values only (no Qt object, no persistent index): safe to free on
    // any thread once no index of the model points into them.
    if (!discard_ || sections.empty()) return;
    discard_(std::make_shared<std::vector<std::unique_ptr<Section>>>(std::move(sections)));
}

// Gives the section a row belongs to, or for a section row the section itself. Callers that treat
// the two differently look at internalPointer() as well.
NoteTreeModel::Section* NoteTreeModel::section_at(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this) return nullptr;
    if (auto* parent_section = static_cast<Section*>(index.internalPointer())) {
        return parent_section;
    }
    return sections_[static_cast<std::size_t>(index.row())].get();
}

const FileNoteList& NoteTreeModel::file_rows(int section) const {
    return sections_.at(static_cast<std::size_t>(section))->files;
}

std::span<const CurrentNote> NoteTreeModel::current_rows(int section) const {
    return sections_.at(static_cast<std::size_t>(section))->notes;
}

QModelIndex NoteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kTreeColumns) return {};
    if (!parent.isValid()) {
        if (row >= as_row(sections_.size())) return {};
        return createIndex(row, column, nullptr);
    }
    // Rows below a section have no children, and by Qt's custom a section has its children in
    // column 0 alone.
    if (parent.internalPointer() || parent.column() != 0) return {};
    Section* section = sections_[static_cast<std::size_t>(parent.row())].get();
    if (row >= section->rows()) return {};
    return createIndex(row, column, section);
}

QModelIndex NoteTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || !child.internalPointer()) return {};
    // The pointer in the index is the parent section, so the cost does not grow with the number of
    // sections.
    return createIndex(static_cast<Section*>(child.internalPointer())->position, 0, nullptr);
}

int NoteTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return as_row(sections_.size());
    if (parent.internalPointer() || parent.column() != 0) return 0;
    return sections_[static_cast<std::size_t>(parent.row())]->rows();
}

int NoteTreeModel::columnCount(const QModelIndex&) const {
    return kTreeColumns;
}

QModelIndex NoteTreeModel::section_index(const Section& section) const {
    return createIndex(section.position, 0, nullptr);
}

QVariant NoteTreeModel::data(const QModelIndex& index, int role) const {
    const Section* section = section_at(index);
    if (!section) return {};
    const bool is_section_row = !index.internalPointer();
    if (is_section_row) {
        if (role != Qt::DisplayRole || index.column() != kTreeColumn) return {};
        switch (section->kind) {
            case SectionKind::ungrouped:
                return kUngroupedSection;
            case SectionKind::current_notes:
                return kCurrentNotesSection;
            case SectionKind::group:
                return shown_text(section->group.name);
        }
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const bool current = section->kind == SectionKind::current_notes;
    const bool missing = !current && section->states[row].kind == kMissing;
    // A row on screen (painted, or its tooltip asked) has its times looked up.
    if (!current && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
        want_times(*section, index.row());
    // The path, or the Current note's label: what the row's first value shows.
    auto first_value = [&] {
        return current ? QStringLiteral("Current Note %1").arg(section->notes[row].id)
                       : shown_stored_path(section->files[row].file_path);
    };
    // A missing path found elsewhere: what its mark says beside "nothing here".
    const auto nothing_there = [&] {
        if (const auto place = kinds_.found_at(path_text_of(section->files[row].file_path))) {
            return kNothingThere + u'\n' + found_at_text(*place);
        }
        return kNothingThere;
    };
    if (role == Qt::ToolTipRole) {
        if (index.column() == kNotesColumn) {
            const QString tip = whole_note_tip(current ? section->notes[row].note_text
                                                       : section->files[row].note_text);
            return missing ? nothing_there() + u'\n' + tip : tip;
        }
        // The whole path, which its column may have cut, and what the keys do.
        QStringList lines{first_value()};
        if (missing) lines << nothing_there();
        // When the note was made and changed.
        if (!current) lines << time_lines(note_times(section->files[row]));
        lines << (current ? kCurrentNoteKeys : kPathKeys);
        return lines.join(u'\n');
    }
    if (index.column() == kTreeColumn) {
        if (missing && role == Qt::DecorationRole) {
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        // The cell the keyboard lands on shows no text of its own: a screen
        // reader hears the row's path there, and the mark beside it.
        if (role == Qt::AccessibleTextRole) {
            return missing ? first_value() + QStringLiteral(" — ") +
                                 QString(nothing_there()).replace(u'\n', u' ')
                           : first_value();
        }
    }
    if (current) {
        if (role != Qt::DisplayRole) return {};
        if (index.column() == kFilepathColumn) return first_value();
        if (index.column() == kNotesColumn) return row_note_preview(section->notes[row].note_text);
        return QString();
    }
    if (role == Qt::ForegroundRole) return file_row_colour(*section, index);
    if (role != Qt::DisplayRole) return {};
    const FileNoteView note = section->files[row];
    if (index.column() == kFilepathColumn) return first_value();
    if (index.column() == kNotesColumn) return row_note_preview(note.note_text);
    if (index.column() == kChangedColumn) {
        const std::optional<NoteTimes> times = note_times(note);
        return times ? local_time(times->changed) : QString();
    }
    return QString();
}

std::optional<NoteTimes> NoteTreeModel::note_times(const FileNoteView& note) const {
    const std::uint64_t key = times_key(note.file_path);
    if (const auto changed = changed_times_.constFind(key); changed != changed_times_.cend())
        return *changed;
    // Every path's times once they are read; until then those of the rows shown.
    if (!all_times_known()) {
        const auto shown = shown_times_.constFind(key);
        return shown != shown_times_.cend() ? *shown : std::nullopt;
    }
    const auto& entries = times_.entries;
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const KeptTimes& entry, std::uint64_t wanted) { return entry.key < wanted; });
    if (found == entries.end() || found->key != key) return std::nullopt;
    return NoteTimes{std::int64_t{found->created_s} * 1000, std::int64_t{found->changed_s} * 1000,
                     times_.first_seen[static_cast<std::size_t>(found - entries.begin())]};
}

NoteTreeModel::PathTimesKept NoteTreeModel::kept(PathTimes times) {
    order_times(times);
    // Whole seconds since 1970, within what 32 bits hold.
    const auto seconds = [](std::int64_t ms) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(ms / 1000, 0, UINT32_MAX));
    };
    PathTimesKept result;
    result.entries.reserve(times.size());
    result.first_seen.reserve(times.size());
    for (const auto& [key, kept_times] : times) {
        result.entries.push_back({key, seconds(kept_times.created), seconds(kept_times.changed)});
        result.first_seen.push_back(kept_times.first_seen);
    }
    return result;
}

void NoteTreeModel::sort(int column, Qt::SortOrder order) {
    // The tree column gives back the order as stored, which a full read has.
    if (column == kTreeColumn) {
        if (!sort_) return;
        sort_.reset();
    } else {
        sort_ = std::pair{column, order};
        // Ordered by every row's times: they are all read, and the rows
        // ordered again when they come.
        if (column == kChangedColumn && !all_times_known() && times_asked_ != fill_) {
            times_missing_ = true;
            ask_for_times();
        }
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    const std::vector<std::vector<std::size_t>> moved_to = order_rows();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        auto* parent_section = static_cast<Section*>(index.internalPointer());
        if (!parent_section) {
            after << index;
            continue;
        }
        const std::size_t to = moved_to[static_cast<std::size_t>(parent_section->position)]
                                       [static_cast<std::size_t>(index.row())];
        after << createIndex(as_row(to), index.column(), parent_section);
    }
    changePersistentIndexList(before, after);
    // A change is then shown by a full read, which keeps this order.
    reordered_ = true;
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::vector<std::vector<std::size_t>> NoteTreeModel::order_rows() {
    // Each row's place after, by its section and the row it had.
    std::vector<std::vector<std::size_t>> moved_to(sections_.size());
    // Sorted in place, each section's rows keeping their own order where the
    // column holds the same.
    const auto shown_order = [&](Section& section, std::vector<std::size_t>& order_of) {
        const bool descending = sort_ && sort_->second == Qt::DescendingOrder;
        const int by = sort_ ? sort_->first : kTreeColumn;
        // Rows that the column holds the same keep the order they are
        // stored in, however they were ordered before (a second ordering
        // when the times come, for one).
        const auto stored_before = [&](std::size_t a, std::size_t b) {
            return section.kind == SectionKind::current_notes
                       ? section.notes[a].id < section.notes[b].id
                       : section.files[a].place < section.files[b].place;
        };
        const auto before_in = [&](auto key) {
            std::stable_sort(order_of.begin(), order_of.end(), [&](std::size_t a, std::size_t b) {
                const auto& left = key(a);
                const auto& right = key(b);
                if (left < right) return !descending;
                if (right < left) return descending;
                return stored_before(a, b);
            });
        };
        if (section.kind == SectionKind::current_notes) {
            if (by == kNotesColumn) {
                before_in([&](std::size_t i) -> const std::string& {
                    return section.notes[i].note_text;
                });
            } else {
                before_in([&](std::size_t i) { return section.notes[i].id; });
            }
            return;
        }
        if (by == kFilepathColumn) {
            // Each path's text made once, not at each comparison.
            std::vector<QString> shown;
            shown.reserve(section.files.size());
            for (const FileNoteView file : section.files)
                shown.push_back(shown_text(file.file_path).toCaseFolded());
            before_in([&](std::size_t i) -> const QString& { return shown[i]; });
        } else if (by == kNotesColumn) {
            before_in([&](std::size_t i) { return section.files[i].note_text; });
        } else if (by == kChangedColumn) {
            // Each row's time found once, not at each comparison.
            std::vector<std::int64_t> changed;
            changed.reserve(section.files.size());
            for (const FileNoteView file : section.files) {
                const std::optional<NoteTimes> times = note_times(file);
                changed.push_back(times ? times->changed : 0);
            }
            before_in([&](std::size_t i) { return changed[i]; });
        } else {
            before_in([&](std::size_t i) { return section.files[i].place; });
        }
    };
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        Section& section = *sections_[s];
        std::vector<std::size_t> order_of(section.rows());
        for (std::size_t i = 0; i < order_of.size(); ++i) order_of[i] = i;
        moved_to[s].resize(order_of.size());
        shown_order(section, order_of);
        if (section.kind == SectionKind::current_notes) {
            std::vector<CurrentNote> notes;
            notes.reserve(order_of.size());
            for (std::size_t i : order_of) notes.push_back(std::move(section.notes[i]));
            section.notes = std::move(notes);
        } else {
            std::vector<RowState> states;
            states.reserve(order_of.size());
            for (std::size_t i : order_of) states.push_back(section.states[i]);
            section.files.reorder(order_of);
            section.states = std::move(states);
        }
        for (std::size_t to = 0; to < order_of.size(); ++to) moved_to[s][order_of[to]] = to;
    }
    return moved_to;
}

void NoteTreeModel::apply_sort() {
    // Inside a reset: no index outlives it, the rows are only put in order.
    order_rows();
    reordered_ = true;
}

QVariant NoteTreeModel::file_row_colour(const Section& section, const QModelIndex& index) const {
    // The rows' states are the per-fill cache of what the rows are; asking a
    // row's colour is what starts its lookup.
    std::uint8_t& state = section.states[static_cast<std::size_t>(index.row())].kind;
    if (state == kNotAsked) {
        // Looked up and kept by the path's bytes, never its shown text.
        const QString path =
            path_text_of(section.files[static_cast<std::size_t>(index.row())].file_path);
        const std::optional<PathKind> known =
            kinds_.kind_for(path, index.siblingAtColumn(kTreeColumn));
        state = known ? state_of(*known) : kAsked;
    }
    // Until its answer comes a row shows as a path that is not there.
    return kind_colour(state == kFile ? PathKind::file : PathKind::directory);
}

QVariant NoteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        if (section == kFilepathColumn) return QStringLiteral("Filepath");
        if (section == kNotesColumn) return QStringLiteral("Notes");
        if (section == kChangedColumn) return QStringLiteral("Changed");
        return QString();
    }
    // The tree column shows no heading, but a screen reader still names it.
    if (role == Qt::AccessibleTextRole && section == kTreeColumn) return QStringLiteral("Section");
    return {};
}

Qt::ItemFlags NoteTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A row below a section has none of its own: a view laying out every
    // row then need not look for each among its open rows.
    return index.internalPointer() ? flags | Qt::ItemNeverHasChildren : flags;
}

std::optional<SectionKind> NoteTreeModel::section_kind(const QModelIndex& index) const {
    if (!index.isValid() || index.internalPointer()) return std::nullopt;
    const Section* section = section_at(index);
    if (!section) return std::nullopt;
    return section->kind;
}

std::optional<FileNoteView> NoteTreeModel::file_note(const QModelIndex& index) const {
    const Section* section = section_at(index);
    if (!section || !index.internalPointer() || section->kind == SectionKind::current_notes) {
        return std::nullopt;
    }
    return section->files[static_cast<std::size_t>(index.row())];
}

const CurrentNote* NoteTreeModel::current_note(const QModelIndex& index) const {
    const Section* section = section_at(index);
    if (!section || !index.internalPointer() || section->kind != SectionKind::current_notes) {
        return nullptr;
    }
    return &section->notes[static_cast<std::size_t>(index.row())];
}

const Group* NoteTreeModel::group(const QModelIndex& section) const {
    const Section* found = section_at(section);
    if (!found || section.internalPointer() || found->kind != SectionKind::group) return nullptr;
    return &found->group;
}

// Null for an unknown id, which replace_path_rows takes as a reason to refuse the change.
NoteTreeModel::Section* NoteTreeModel::find_group_section(std::int64_t group_id) const {
    for (const auto& section : sections_) {
        if (section->kind == SectionKind::group && section->group_id == group_id) {
            return section.get();
        }
    }
    return nullptr;
}

NoteTreeModel::Section* NoteTreeModel::find_section(SectionKind kind) const {
    for (const auto& section : sections_) {
        if (section->kind == kind) return section.get();
    }
    return nullptr;
}

// Sections before from must already have their right positions. Call it after a change to the
// order and before the matching end call, as views then ask for parents.
void NoteTreeModel::renumber_sections(std::size_t from) {
    for (std::size_t i = from; i < sections_.size(); ++i) sections_[i]->position = as_row(i);
}

template <typename IsRemoved>
void NoteTreeModel::remove_file_rows(Section& section, IsRemoved is_removed) {
    const auto removed = [&](std::size_t row) { return is_removed(section.files, row); };
    // From the end, a run of neighbouring rows at a time.
    std::size_t end = section.files.size();
    while (end > 0) {
        if (!removed(end - 1)) {
            --end;
            continue;
        }
        std::size_t begin = end - 1;
        while (begin > 0 && removed(begin - 1)) --begin;
        beginRemoveRows(section_index(section), as_row(begin), as_row(end - 1));
        const auto first = static_cast<std::ptrdiff_t>(begin);
        const auto last = static_cast<std::ptrdiff_t>(end);
        section.files.erase(begin, end);
        section.states.erase(section.states.begin() + first, section.states.begin() + last);
        endRemoveRows();
        end = begin;
    }
}

namespace {

// Where each of `rows` (sorted by place) goes: a run of neighbours at a time,
// as (position in the section before any insertion, first row, end).
struct Run {
    std::size_t position;
    std::size_t first;
    std::size_t end;
};

std::vector<Run> runs_of(const FileNoteList& section, const FileNoteList& rows) {
    std::vector<Run> runs;
    std::size_t position = 0;
    for (std::size_t next = 0; next < rows.size();) {
        while (position < section.size() && section[position].place <= rows[next].place) {
            ++position;
        }
        std::size_t end = next + 1;
        while (end < rows.size() &&
               (position == section.size() || rows[end].place < section[position].place)) {
            ++end;
        }
        runs.push_back({position, next, end});
        next = end;
    }
    return runs;
}

// Beyond this many runs the rows after the first one go out and come back
// merged, in two steps, instead of shifting the section's tail once per run.
constexpr std::size_t kMostRuns = 8;

}  // namespace

void NoteTreeModel::insert_file_rows(Section& section, const FileNoteList& rows) {
    // Each before the first row that a full read places after it: in a
    // group a path's rows stand together at its first membership (they share
    // their place and come in their order), ungrouped each row at its note's
    // first appearance. `rows` come ordered by place.
    const std::vector<Run> runs = runs_of(section.files, rows);
    if (runs.size() > kMostRuns) {
        merge_file_rows(section, rows, runs.front().position);
        return;
    }
    std::size_t inserted = 0;
    for (const Run& run : runs) {
        const std::size_t position = run.position + inserted;
        const auto offset = static_cast<std::ptrdiff_t>(position);
        const std::size_t count = run.end - run.first;
        beginInsertRows(section_index(section), as_row(position), as_row(position + count - 1));
        const std::vector<RowState> states = states_of(count);
        section.states.insert(section.states.begin() + offset, states.begin(), states.end());
        section.files.insert(position, rows, run.first, run.end);
        endInsertRows();
        inserted += count;
    }
}

void NoteTreeModel::merge_file_rows(Section& section, const FileNoteList& rows,
                                    std::size_t from) {
    const QModelIndex parent = section_index(section);
    const auto offset = static_cast<std::ptrdiff_t>(from);
    FileNoteList tail(section.files.texts());
    tail.insert(0, section.files, from, section.files.size());
    std::vector<RowState> tail_states(section.states.begin() + offset, section.states.end());
    if (!tail.empty()) {
        beginRemoveRows(parent, as_row(from), as_row(section.files.size() - 1));
        section.files.erase(from, section.files.size());
        section.states.erase(section.states.begin() + offset, section.states.end());
        endRemoveRows();
    }
    FileNoteList merged(section.files.texts());
    std::vector<RowState> merged_states;
    merged.reserve(tail.size() + rows.size());
    merged_states.reserve(tail.size() + rows.size());
    std::size_t old = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::size_t old_begin = old;
        while (old < tail.size() && tail[old].place <= rows[row].place) {
            merged_states.push_back(moved_state(tail_states[old++]));
        }
        merged.insert(merged.size(), tail, old_begin, old);
        merged_states.push_back({kNotAsked});
        merged.insert(merged.size(), rows, row, row + 1);
    }
    merged.insert(merged.size(), tail, old, tail.size());
    for (; old < tail.size(); ++old) merged_states.push_back(moved_state(tail_states[old]));
    beginInsertRows(parent, as_row(from), as_row(from + merged.size() - 1));
    section.files.insert(section.files.size(), merged, 0, merged.size());
    section.states.insert(section.states.end(), merged_states.begin(), merged_states.end());
    endInsertRows();
}

void NoteTreeModel::remove_rows_of_paths(const std::vector<PathRows>& paths) {
    // One pass over the rows whatever the number of paths (a deleted group
    // hands back all of its own).
    const auto remove_everywhere = [&](const auto& is_removed) {
        for (const auto& section : sections_) {
            if (section->kind != SectionKind::current_notes) remove_file_rows(*section, is_removed);
        }
    };
    // The rows' path lengths rule out most rows before their bytes are read
    // (one path saved); the bytes of the others are looked up among the
    // paths' (a deleted group's hundreds).
    std::unordered_set<std::uint32_t> shapes;
    std::unordered_multimap<std::string_view, const SqlValue*> by_bytes;
    for (const PathRows& path : paths) {
        shapes.insert(FileNoteList::shape_of(view_of(path.file_path)));
        by_bytes.emplace(view_of(path.file_path).stored(), &path.file_path);
    }
    remove_everywhere([&](const FileNoteList& files, std::size_t row) {
        if (!shapes.contains(files.path_shape(row))) return false;
        const StoredView shown = files[row].file_path;
        const auto [first, last] = by_bytes.equal_range(shown.stored());
        return std::any_of(first, last, [&](const auto& path) { return shown == *path.second; });
    });
}

// Points into path or at a shared empty list, so callers need no null check but must keep path
// alive while they use the result.
const std::vector<FileNote>* NoteTreeModel::rows_for(const Section& section,
                                                     const PathRows& path) const {
    static const std::vector<FileNote> kNone;
    if (section.kind == SectionKind::ungrouped) return &path.ungrouped;
    for (const PathRows::InGroup& in_group : path.groups) {
        if (in_group.group_id == section.group_id) return &in_group.rows;
    }
    return &kNone;
}

bool NoteTreeModel::update_in_place(const PathRows& path) {
    // A note saved for a path that keeps its rows where they are (the usual
    // save): the rows change their text, the view keeps its layout.
    struct Run {
        Section* section;
        std::size_t first;
        const std::vector<FileNote>* rows;
    };
    std::vector<Run> runs;
    const StoredView wanted = view_of(path.file_path);
    const std::uint32_t shape = FileNoteList::shape_of(wanted);
    for (const auto& section : sections_) {
        if (section->kind == SectionKind::current_notes) continue;
        const auto& files = section->files;
        const auto same = [&](std::size_t row) { return shows_path(files, row, wanted, shape); };
        std::size_t first = 0;
        while (first < files.size() && !same(first)) ++first;
        std::size_t last = first;
        while (last < files.size() && same(last)) ++last;
        for (std::size_t row = last; row < files.size(); ++row) {
            if (same(row)) return false;
        }
        const std::vector<FileNote>* rows = rows_for(*section, path);
        if (last - first != rows->size()) return false;
        for (std::size_t i = 0; i < rows->size(); ++i) {
            if (files[first + i].place != (*rows)[i].place) return false;
        }
        if (!rows->empty()) runs.push_back({section.get(), first, rows});
    }
    for (const Run& run : runs) {
        emit texts_about_to_change();
        for (std::size_t i = 0; i < run.rows->size(); ++i) {
            run.section->files.set_note_text(run.first + i, (*run.rows)[i].note_text);
        }
        const QModelIndex section = section_index(*run.section);
        emit dataChanged(
            index(as_row(run.first), 0, section),
            index(as_row(run.first + run.rows->size() - 1), kTreeColumns - 1, section));
    }
    return true;
}

bool NoteTreeModel::replace_path_rows(const std::vector<PathRows>& paths) {
    for (const PathRows& path : paths) {
        for (const PathRows::InGroup& in_group : path.groups) {
            if (!find_group_section(in_group.group_id)) return false;
        }
    }
    if (paths.empty()) return true;
    for (const PathRows& path : paths) {
        changed_times_.insert(times_key(path.file_path), path.times);
    }
    if (paths.size() == 1 && update_in_place(paths.front())) return true;
    remove_rows_of_paths(paths);
    for (const auto& section : sections_) {
        if (section->kind == SectionKind::current_notes) continue;
        std::vector<const FileNote*> incoming;
        for (const PathRows& path : paths) {
            for (const FileNote& row : *rows_for(*section, path)) incoming.push_back(&row);
        }
        if (incoming.empty()) continue;
        std::stable_sort(incoming.begin(), incoming.end(),
                         [](const FileNote* a, const FileNote* b) { return a->place < b->place; });
        // Their bytes kept with the section's own.
        FileNoteList rows(section->files.texts());
        rows.reserve(incoming.size());
        for (const FileNote* row : incoming) rows.push_back(*row);
        insert_file_rows(*section, rows);
    }
    for (const PathRows& path : paths) {
        // The path's kind is asked again: the change may be about a path
        // that has only now come to exist.
        kinds_.forget(path_text_of(path.file_path));
    }
    return true;
}

void NoteTreeModel::insert_section(std::size_t position, std::unique_ptr<Section> section) {
    beginInsertRows({}, as_row(position), as_row(position));
    sections_.insert(sections_.begin() + static_cast<std::ptrdiff_t>(position), std::move(section));
    // Sections after the new one have moved down by one, and views may ask for their rows' parents
    // as soon as the insertion is announced.
    renumber_sections(position);
    endInsertRows();
}

void NoteTreeModel::insert_group(TreeContents::GroupSection group) {
    auto section = std::make_unique<Section>();
    section->kind = SectionKind::group;
    section->group_id = as_int(group.group.id);
    section->group = std::move(group.group);
    section->states = states_of(group.rows.size());
    section->files = std::move(group.rows);
    // Groups stand in the engine's order, which is their ids' order, after
    // "Ungrouped".
    std::size_t position = 0;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& other = *sections_[i];
        if (other.kind == SectionKind::ungrouped ||
            (other.kind == SectionKind::group && other.group_id < section->group_id)) {
            position = i + 1;
        }
    }
    insert_section(position, std::move(section));
}

void NoteTreeModel::remove_group(std::int64_t group_id) {
    const Section* section = find_group_section(group_id);
    if (!section) return;
    // Copied out because the erase below destroys the section.
    const auto position = static_cast<std::size_t>(section->position);
    beginRemoveRows({}, as_row(position), as_row(position));
    sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(position));
    renumber_sections(position);
    endRemoveRows();
}

void NoteTreeModel::save_current_note(const CurrentNote& note) {
    Section* section = find_section(SectionKind::current_notes);
    if (!section) return;
    auto& notes = section->notes;
    const auto at = std::find_if(notes.begin(), notes.end(),
                                 [&](const CurrentNote& row) { return row.id >= note.id; });
    const auto position = static_cast<std::size_t>(at - notes.begin());
    if (at != notes.end() && at->id == note.id) {
        emit texts_about_to_change();
        at->note_text = note.note_text;
        const QModelIndex first = index(as_row(position), 0, section_index(*section));
        emit dataChanged(first, first.siblingAtColumn(kNotesColumn));
        return;
    }
    beginInsertRows(section_index(*section), as_row(position), as_row(position));
    notes.insert(at, note);
    endInsertRows();
}

void NoteTreeModel::remove_current_note(std::int64_t note_id) {
    Section* section = find_section(SectionKind::current_notes);
    if (!section) return;
    auto& notes = section->notes;
    const auto at = std::find_if(notes.begin(), notes.end(),
                                 [&](const CurrentNote& row) { return row.id == note_id; });
    if (at == notes.end()) return;
    // Worked out before the erase, which makes the iterator invalid.
    const int position = as_row(static_cast<std::size_t>(at - notes.begin()));
    beginRemoveRows(section_index(*section), position, position);
    notes.erase(at);
    endRemoveRows();
}

namespace {

// Takes one element out and puts it back so that it ends at index to, shifting those between by
// one. From A B C D, 0 to 2 gives B C A D, and 3 to 1 gives A D B C.
template <typename T>
void move_element(std::vector<T>& items, std::size_t from, std::size_t to) {
    if (from < to) {
        std::rotate(items.begin() + static_cast<std::ptrdiff_t>(from),
                    items.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                    items.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(items.begin() + static_cast<std::ptrdiff_t>(to),
                    items.begin() + static_cast<std::ptrdiff_t>(from),
                    items.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    }
}

}  // namespace

void NoteTreeModel::move_row(const QModelIndex& row, int position) {
    if (!row.isValid() || row.model() != this) return;
    const QModelIndex parent = row.parent();
    const int from = row.row();
    if (position < 0 || position >= rowCount(parent) || position == from) return;
    // Qt's destination is the row before which the moved one lands.
    const int destination = position > from ? position + 1 : position;
    if (!beginMoveRows(parent, from, from, parent, destination)) return;
    const auto source = static_cast<std::size_t>(from);
    const auto target = static_cast<std::size_t>(position);
    if (!parent.isValid()) {
        move_element(sections_, source, target);
        renumber_sections(std::min(source, target));
    } else {
        Section& section = *section_at(row);
        if (section.kind == SectionKind::current_notes) {
            move_element(section.notes, source, target);
        } else {
            section.files.move_row(source, target);
            move_element(section.states, source, target);
        }
    }
    reordered_ = true;
    endMoveRows();
}

void NoteTreeModel::set_kind_wanted(std::function<void(const QString&)> on_kind_wanted) {
    kinds_.set_wanted(std::move(on_kind_wanted));
}

void NoteTreeModel::apply_found(const QString& path, const QString& place) {
    kinds_.set_found(path, place);
    for (const auto& section : sections_) {
        if (section->kind == SectionKind::current_notes) continue;
        for (std::size_t row = 0; row < section->files.size(); ++row) {
            if (path_text_of(section->files[row].file_path) != path) continue;
            const QModelIndex first =
                index(static_cast<int>(row), kTreeColumn, section_index(*section));
            emit dataChanged(first, first.siblingAtColumn(kNotesColumn));
        }
    }
}

void NoteTreeModel::apply_kind(const QString& path, PathKind kind) {
    const QList<QPersistentModelIndex> rows = kinds_.take_answer(path, kind);
    for (const QPersistentModelIndex& row : rows) {
        if (!row.isValid()) continue;
        const QModelIndex first = row;
        Section* section = section_at(first);
        if (!section || section->kind == SectionKind::current_notes) continue;
        section->states[static_cast<std::size_t>(first.row())].kind = state_of(kind);
        // The colour, and for a path where nothing is the mark and the tooltip.
        emit dataChanged(first, first.siblingAtColumn(kNotesColumn));
    }
}

}  // namespace pathwick
