#include "ui/note_filter.h"

#include <algorithm>

#include "ui/note_tree_model.h"

namespace pathwick {
namespace {

int as_row(std::size_t count) {
    return static_cast<int>(count);
}

// A section row has no parent; its rows carry their section's row plus one.
constexpr quintptr kSectionRow = 0;

// How many rows ahead the match loads a row's texts: the texts lie apart in
// memory, and waiting for each in turn costs more than comparing it.
constexpr std::size_t kLoadAhead = 8;

void load_ahead(const FileNote& row) {
    __builtin_prefetch(stored_bytes(row.file_path).data());
    __builtin_prefetch(row.note_text.data());
}

void load_ahead(const CurrentNote& row) {
    __builtin_prefetch(row.note_text.data());
}

bool holds(const FoldedNeedle& needle, const FileNote& row) {
    return needle.found_in(stored_bytes(row.file_path)) || needle.found_in(row.note_text);
}

bool holds(const FoldedNeedle& needle, const CurrentNote& row) {
    return needle.found_in(row.note_text);
}

// The rows among `candidates` (positions in `rows`, ascending) that hold
// `needle`, or that `also_shown` lets through.
template <typename Row, typename AlsoShown>
std::vector<int> matching(const FoldedNeedle& needle, std::span<const Row> rows,
                          const std::vector<int>& candidates, const AlsoShown& also_shown) {
    std::vector<int> kept;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i + kLoadAhead < candidates.size()) {
            load_ahead(rows[static_cast<std::size_t>(candidates[i + kLoadAhead])]);
        }
        const int row = candidates[i];
        const Row& stored = rows[static_cast<std::size_t>(row)];
        if (holds(needle, stored) || also_shown(stored)) kept.push_back(row);
    }
    return kept;
}

constexpr auto kNoneKept = [](const auto&) { return false; };

std::vector<int> every_row(std::size_t count) {
    std::vector<int> rows(count);
    for (std::size_t i = 0; i < count; ++i) rows[i] = as_row(i);
    return rows;
}

}  // namespace

NoteFilterModel::NoteFilterModel(QObject* parent) : QAbstractProxyModel(parent) {}

const NoteTreeModel& NoteFilterModel::rows() const {
    return *static_cast<const NoteTreeModel*>(sourceModel());
}

void NoteFilterModel::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
            &NoteFilterModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        shown_ = shown_rows();
        endResetModel();
    });
    for (const auto about_to :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved}) {
        connect(source, about_to, this, &NoteFilterModel::begin_layout_change);
    }
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            &NoteFilterModel::begin_layout_change);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &NoteFilterModel::begin_layout_change);
    // A change below shows with the rows it leaves matching.
    const auto refilter = [this] {
        shown_ = shown_rows();
        end_layout_change();
    };
    for (const auto done : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(source, done, this, refilter);
    }
    connect(source, &QAbstractItemModel::rowsMoved, this, refilter);
    connect(source, &QAbstractItemModel::layoutChanged, this, refilter);
    connect(source, &QAbstractItemModel::dataChanged, this, &NoteFilterModel::source_data_changed);
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    shown_ = shown_rows();
    endResetModel();
}

void NoteFilterModel::set_text(const QString& text) {
    if (text == text_) return;
    FoldedNeedle needle(text);
    const bool kept_any = !kept_paths_.empty() || !kept_current_notes_.empty();
    kept_paths_.clear();
    kept_current_notes_.clear();
    // Narrowing asks only the rows shown, among them the rows kept so far,
    // which no longer pass: after keep_shown every row is asked again.
    const bool narrowing = !kept_any && needle.narrows(needle_);
    text_ = text;
    needle_ = std::move(needle);
    if (!sourceModel()) return;
    // Typing on can only take rows away: only the rows shown are asked.
    Shown shown = narrowing ? narrowed_rows() : shown_rows();
    if (shown == shown_) return;
    begin_layout_change();
    shown_ = std::move(shown);
    end_layout_change();
}

void NoteFilterModel::keep_shown(const std::vector<SqlValue>& paths,
                                 std::optional<std::int64_t> current_note) {
    kept_paths_.insert(kept_paths_.end(), paths.begin(), paths.end());
    if (current_note) kept_current_notes_.push_back(*current_note);
}

bool NoteFilterModel::is_kept(const FileNote& row) const {
    return std::find(kept_paths_.begin(), kept_paths_.end(), row.file_path) != kept_paths_.end();
}

bool NoteFilterModel::is_kept(const CurrentNote& row) const {
    return std::find(kept_current_notes_.begin(), kept_current_notes_.end(), row.id) !=
           kept_current_notes_.end();
}

std::vector<int> NoteFilterModel::matching_rows(int section,
                                                const std::vector<int>& candidates) const {
    // Nothing kept (every keystroke of a find): the plain match, unslowed.
    const auto kept = [this](const auto& row) { return is_kept(row); };
    const auto files = rows().file_rows(section);
    if (!files.empty()) {
        return kept_paths_.empty() ? matching(needle_, files, candidates, kNoneKept)
                                   : matching(needle_, files, candidates, kept);
    }
    const auto notes = rows().current_rows(section);
    return kept_current_notes_.empty() ? matching(needle_, notes, candidates, kNoneKept)
                                       : matching(needle_, notes, candidates, kept);
}

std::vector<int> NoteFilterModel::shown_in_section(int section) const {
    const auto count =
        static_cast<std::size_t>(sourceModel()->rowCount(sourceModel()->index(section, 0)));
    return needle_.empty() ? every_row(count) : matching_rows(section, every_row(count));
}

NoteFilterModel::Shown NoteFilterModel::shown_rows() const {
    Shown shown(static_cast<std::size_t>(sourceModel()->rowCount()));
    for (int s = 0; s < as_row(shown.size()); ++s)
        shown[static_cast<std::size_t>(s)] = shown_in_section(s);
    return shown;
}

NoteFilterModel::Shown NoteFilterModel::narrowed_rows() const {
    Shown shown(shown_.size());
    for (int s = 0; s < as_row(shown.size()); ++s) {
        shown[static_cast<std::size_t>(s)] = matching_rows(s, shown_[static_cast<std::size_t>(s)]);
    }
    return shown;
}

void NoteFilterModel::begin_layout_change() {
    emit layoutAboutToBeChanged();
    kept_ = persistentIndexList();
    kept_sources_.clear();
    kept_sources_.reserve(kept_.size());
    for (const QModelIndex& index : kept_) kept_sources_.append(mapToSource(index));
}

// Called once the rows shown are set again: the kept indexes follow their
// source rows, or end where those rows no longer show.
void NoteFilterModel::end_layout_change() {
    QModelIndexList now;
    now.reserve(kept_.size());
    for (const QPersistentModelIndex& source : kept_sources_) now.append(mapFromSource(source));
    changePersistentIndexList(kept_, now);
    kept_.clear();
    kept_sources_.clear();
    emit layoutChanged();
}

void NoteFilterModel::source_data_changed(const QModelIndex& top_left,
                                          const QModelIndex& bottom_right,
                                          const QList<int>& roles) {
    const QModelIndex section = top_left.parent();
    if (section.isValid()) {
        // A saved note may now match, or no longer: its section is asked again.
        std::vector<int>& kept = shown_[static_cast<std::size_t>(section.row())];
        for (int r = top_left.row(); r <= bottom_right.row(); ++r) {
            const bool shown = std::binary_search(kept.begin(), kept.end(), r);
            if (shown != !matching_rows(section.row(), {r}).empty()) {
                begin_layout_change();
                kept = shown_in_section(section.row());
                end_layout_change();
                return;
            }
        }
    }
    // Rows of one section, or sections: the first to the last of them shown.
    QModelIndex first;
    QModelIndex last;
    for (int r = top_left.row(); r <= bottom_right.row(); ++r) {
        const QModelIndex shown = mapFromSource(top_left.siblingAtRow(r));
        if (!shown.isValid()) continue;
        if (!first.isValid()) first = shown;
        last = shown;
    }
    if (!first.isValid()) return;
    emit dataChanged(first.siblingAtColumn(top_left.column()),
                     last.siblingAtColumn(bottom_right.column()), roles);
}

QModelIndex NoteFilterModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid()) {
        if (row >= as_row(shown_.size())) return {};
        return createIndex(row, column, kSectionRow);
    }
    if (parent.internalId() != kSectionRow || parent.column() != 0) return {};
    if (row >= as_row(shown_[static_cast<std::size_t>(parent.row())].size())) return {};
    return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex NoteFilterModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kSectionRow) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kSectionRow);
}

QModelIndex NoteFilterModel::sibling(int row, int column, const QModelIndex& index) const {
    return this->index(row, column, parent(index));
}

int NoteFilterModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return as_row(shown_.size());
    if (parent.internalId() != kSectionRow || parent.column() != 0) return 0;
    return as_row(shown_[static_cast<std::size_t>(parent.row())].size());
}

int NoteFilterModel::columnCount(const QModelIndex&) const {
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool NoteFilterModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant NoteFilterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
}

QModelIndex NoteFilterModel::mapToSource(const QModelIndex& shown) const {
    if (!shown.isValid() || !sourceModel()) return {};
    if (shown.internalId() == kSectionRow) {
        return sourceModel()->index(shown.row(), shown.column());
    }
    const auto section = static_cast<std::size_t>(shown.internalId() - 1);
    if (section >= shown_.size() || shown.row() >= as_row(shown_[section].size())) return {};
    return sourceModel()->index(shown_[section][static_cast<std::size_t>(shown.row())],
                                shown.column(), sourceModel()->index(as_row(section), 0));
}

QModelIndex NoteFilterModel::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid()) return {};
    const QModelIndex section = source.parent();
    if (!section.isValid()) {
        if (source.row() >= as_row(shown_.size())) return {};
        return createIndex(source.row(), source.column(), kSectionRow);
    }
    if (section.row() >= as_row(shown_.size())) return {};
    const std::vector<int>& kept = shown_[static_cast<std::size_t>(section.row())];
    const auto found = std::lower_bound(kept.begin(), kept.end(), source.row());
    if (found == kept.end() || *found != source.row()) return {};
    return createIndex(as_row(static_cast<std::size_t>(found - kept.begin())), source.column(),
                       static_cast<quintptr>(section.row()) + 1);
}

}  // namespace pathwick
