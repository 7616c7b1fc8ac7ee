#include "ui/note_filter.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "ui/note_tree_model.h"

namespace pathwick {
namespace {

int as_row(std::size_t count) {
    return static_cast<int>(count);
}

// A section row has no parent; its rows carry their section's row below
// plus one.
constexpr quintptr kSectionRow = 0;

// Below this many rows work is quicker done here than handed to threads,
// which a busy machine may start late: folding costs far more per row than
// a keystroke's search.
constexpr std::size_t kRowsWorthThreadsToFold = 20000;
constexpr std::size_t kRowsWorthThreadsToSearch = 300000;

std::vector<int> every_row(std::size_t count) {
    std::vector<int> rows(count);
    for (std::size_t i = 0; i < count; ++i) rows[i] = as_row(i);
    return rows;
}

void end_text(std::string& texts) {
    texts.push_back(kFoldedBreak);
}

void append_row(std::string& texts, const FileNoteView& row) {
    append_folded(texts, row.file_path.stored());
    end_text(texts);
    append_folded(texts, row.note_text);
    end_text(texts);
}

void append_row(std::string& texts, const CurrentNote& row) {
    append_folded(texts, row.note_text);
    end_text(texts);
}

std::size_t stored_size(const FileNoteView& row) {
    return row.file_path.stored().size() + row.note_text.size() + 2;
}

std::size_t stored_size(const CurrentNote& row) {
    return row.note_text.size() + 1;
}

template <typename Rows>
void fold_rows(const Rows& rows, std::string& texts, std::vector<std::uint32_t>& ends) {
    // Folded text is as long as the stored text where it is ASCII.
    std::size_t size = 0;
    for (const auto& row : rows) size += stored_size(row);
    texts.reserve(size);
    ends.reserve(rows.size());
    for (const auto& row : rows) {
        append_row(texts, row);
        ends.push_back(static_cast<std::uint32_t>(texts.size()));
    }
    if (texts.capacity() > texts.size() + texts.size() / 8) texts.shrink_to_fit();
}

unsigned worker_threads() {
    return std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
}

// Runs `work(i)` for each i below `count`, on threads of their own when the
// work is worth them; each i is taken by one thread.
template <typename Work>
void for_each_section(std::size_t count, bool worth_threads, const Work& work) {
    const unsigned threads = worker_threads();
    if (!worth_threads || threads == 1 || count < 2) {
        for (std::size_t i = 0; i < count; ++i) work(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t i = next++; i < count; i = next++) work(i);
    };
    std::vector<std::thread> running;
    for (unsigned t = 1; t < threads; ++t) running.emplace_back(take);
    take();
    for (std::thread& thread : running) thread.join();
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
        folded_.assign(static_cast<std::size_t>(sourceModel()->rowCount()), FoldedSection());
        // Folded now, while the tree is filled, so that the first letter of
        // a find folds nothing.
        fold_stale_sections();
        shown_ = text_.isEmpty() ? Shown() : shown_rows();
        endResetModel();
        emit shown_rows_changed();
    });
    const auto about_to_change = [this] {
        if (!text_.isEmpty()) begin_layout_change();
    };
    for (const auto about_to :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved}) {
        connect(source, about_to, this, about_to_change);
    }
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, about_to_change);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, about_to_change);
    // The folded sections follow the sections below; a section whose rows
    // changed is folded again when next asked.
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) {
                    folded_.insert(folded_.begin() + first,
                                   static_cast<std::size_t>(last - first + 1), FoldedSection());
                }
                source_rows_changed(parent);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                if (!parent.isValid()) {
                    folded_.erase(folded_.begin() + first, folded_.begin() + last + 1);
                }
                source_rows_changed(parent);
            });
    connect(source, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex& parent, int first, int last, const QModelIndex&, int to) {
                if (!parent.isValid()) {
                    const auto begin = folded_.begin();
                    if (to < first) {
                        std::rotate(begin + to, begin + first, begin + last + 1);
                    } else {
                        std::rotate(begin + first, begin + last + 1, begin + to);
                    }
                }
                source_rows_changed(parent);
            });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
        for (FoldedSection& section : folded_) section.stale = true;
        source_rows_changed({});
    });
    connect(source, &QAbstractItemModel::dataChanged, this, &NoteFilterModel::source_data_changed);
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    folded_.assign(static_cast<std::size_t>(source->rowCount()), FoldedSection());
    fold_stale_sections();
    shown_ = text_.isEmpty() ? Shown() : shown_rows();
    endResetModel();
}

NoteFilterModel::FoldedSection NoteFilterModel::fold_section(int section) const {
    FoldedSection folded;
    const FileNoteList& files = rows().file_rows(section);
    if (!files.empty()) {
        fold_rows(files, folded.texts, folded.ends);
    } else {
        fold_rows(rows().current_rows(section), folded.texts, folded.ends);
    }
    folded.stale = false;
    return folded;
}

std::string NoteFilterModel::folded_row(int section, int row) const {
    std::string texts;
    const FileNoteList& files = rows().file_rows(section);
    if (!files.empty()) {
        append_row(texts, files[static_cast<std::size_t>(row)]);
    } else {
        append_row(texts, rows().current_rows(section)[static_cast<std::size_t>(row)]);
    }
    return texts;
}

// Folds every stale section; at a hundred thousand rows and more, on threads
// of their own, the largest sections first.
void NoteFilterModel::fold_stale_sections() {
    std::vector<int> stale;
    std::size_t stale_rows = 0;
    for (std::size_t s = 0; s < folded_.size(); ++s) {
        if (!folded_[s].stale) continue;
        stale.push_back(as_row(s));
        stale_rows +=
            static_cast<std::size_t>(sourceModel()->rowCount(sourceModel()->index(as_row(s), 0)));
    }
    if (stale.empty()) return;
    // The group names are read here: asking for them makes indexes.
    std::vector<std::string> names(stale.size());
    for (std::size_t i = 0; i < stale.size(); ++i) {
        if (const Group* group = rows().group(sourceModel()->index(stale[i], 0))) {
            names[i] = folded(stored_bytes(group->name));
        }
    }
    const auto fold_one = [&](std::size_t i) {
        FoldedSection section = fold_section(stale[i]);
        section.group_name = std::move(names[i]);
        folded_[static_cast<std::size_t>(stale[i])] = std::move(section);
    };
    // The largest sections first, so that no thread is left with one at
    // the end; nothing else touches the rows or the folded sections until
    // every thread is done.
    std::vector<std::size_t> order(stale.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto size_of = [&](std::size_t i) {
        return rows().file_rows(stale[i]).size() + rows().current_rows(stale[i]).size();
    };
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return size_of(a) > size_of(b); });
    for_each_section(order.size(), stale_rows >= kRowsWorthThreadsToFold,
                     [&](std::size_t i) { fold_one(order[i]); });
}

void NoteFilterModel::set_text(const QString& text) {
    if (text == text_) return;
    FoldedNeedle needle(text);
    const bool kept_any = !kept_paths_.empty() || !kept_current_notes_.empty();
    kept_paths_.clear();
    kept_current_notes_.clear();
    // Narrowing asks only the rows shown, among them the rows kept so far,
    // which no longer pass: after keep_shown every row is asked again.
    const bool narrowing = !kept_any && !text_.isEmpty() && needle.narrows(needle_);
    const bool was_shown = !text_.isEmpty();
    text_ = text;
    needle_ = std::move(needle);
    if (!sourceModel()) return;
    if (!was_shown || text_.isEmpty()) {
        // No view shows this model while no text is set.
        beginResetModel();
        shown_ = text_.isEmpty() ? Shown() : shown_rows();
        endResetModel();
        emit shown_rows_changed();
        return;
    }
    // Typing on can only take rows away: only the rows shown are asked.
    show(narrowing ? narrowed_rows() : shown_rows());
}

void NoteFilterModel::show(Shown shown) {
    if (shown != shown_) {
        begin_layout_change();
        shown_ = std::move(shown);
        end_layout_change();
    }
    emit shown_rows_changed();
}

void NoteFilterModel::keep_shown(const std::vector<SqlValue>& paths,
                                 std::optional<std::int64_t> current_note) {
    kept_paths_.insert(kept_paths_.end(), paths.begin(), paths.end());
    if (current_note) kept_current_notes_.push_back(*current_note);
}

int NoteFilterModel::shown_row_count() const {
    std::size_t count = 0;
    for (const ShownSection& section : shown_) count += section.rows.size();
    return as_row(count);
}

bool NoteFilterModel::shows_everything() const {
    if (shown_.size() != folded_.size()) return false;
    for (std::size_t s = 0; s < shown_.size(); ++s) {
        if (shown_[s].rows.size() != folded_[s].ends.size()) return false;
    }
    return true;
}

bool NoteFilterModel::is_kept(int section, int row) const {
    const FileNoteList& files = rows().file_rows(section);
    if (!files.empty()) {
        const StoredView path = files[static_cast<std::size_t>(row)].file_path;
        return std::find(kept_paths_.begin(), kept_paths_.end(), path) != kept_paths_.end();
    }
    const std::int64_t id = rows().current_rows(section)[static_cast<std::size_t>(row)].id;
    return std::find(kept_current_notes_.begin(), kept_current_notes_.end(), id) !=
           kept_current_notes_.end();
}

// The rows of `section` (among `candidates`, ascending, when given) that
// hold the text or are kept in view.
std::vector<int> NoteFilterModel::matching_rows(int section,
                                                const std::vector<int>* candidates) const {
    const FoldedSection& folded = folded_[static_cast<std::size_t>(section)];
    const std::string_view texts = folded.texts;
    const auto& ends = folded.ends;
    const bool keeps = !kept_paths_.empty() || !kept_current_notes_.empty();
    const auto start_of = [&](std::size_t row) { return row == 0 ? 0 : ends[row - 1]; };
    std::vector<int> kept;
    if (keeps) {
        // After a save during the find: a row kept in view shows too.
        const std::vector<int> all = candidates ? std::vector<int>() : every_row(ends.size());
        for (const int row : candidates ? *candidates : all) {
            const auto r = static_cast<std::size_t>(row);
            if (needle_.found_in_folded(texts.substr(start_of(r), ends[r] - start_of(r))) ||
                is_kept(section, row)) {
                kept.push_back(row);
            }
        }
        return kept;
    }
    // One search through the section's texts from the first row in
    // question; a hit in a row goes on at the next row in question.
    const std::size_t count = candidates ? candidates->size() : ends.size();
    const auto candidate = [&](std::size_t i) {
        return candidates ? static_cast<std::size_t>((*candidates)[i]) : i;
    };
    std::size_t next = 0;  // the next candidate, by its place among them
    while (next < count) {
        const std::size_t at = needle_.first_in_folded(texts, start_of(candidate(next)));
        if (at == std::string_view::npos) break;
        const auto row = static_cast<std::size_t>(
            std::upper_bound(ends.begin() + static_cast<std::ptrdiff_t>(candidate(next)),
                             ends.end(), at) -
            ends.begin());
        if (candidates) {
            while (next < count && candidate(next) < row) ++next;
            if (next == count) break;
        } else {
            next = row;
        }
        if (candidate(next) == row) {
            kept.push_back(as_row(row));
            ++next;
        }
    }
    return kept;
}

// What a section shows: every row while no text is set or when its group's
// name holds the text, else its matching rows; nothing when none matches.
std::optional<NoteFilterModel::ShownSection> NoteFilterModel::shown_section(
    int section, const std::vector<int>* candidates) const {
    const FoldedSection& folded = folded_[static_cast<std::size_t>(section)];
    ShownSection shown{section, {}};
    if (needle_.empty() ||
        (!folded.group_name.empty() && needle_.found_in_folded(folded.group_name))) {
        shown.rows = every_row(folded.ends.size());
        return shown;
    }
    shown.rows = matching_rows(section, candidates);
    if (shown.rows.empty()) return std::nullopt;
    return shown;
}

// The sections shown among `sections` (each with its rows in question, or
// every row), asked at once on threads of their own in a large tree.
NoteFilterModel::Shown NoteFilterModel::asked_sections(
    const std::vector<std::pair<int, const std::vector<int>*>>& sections) {
    fold_stale_sections();
    std::size_t rows = 0;
    for (const auto& [section, candidates] : sections) {
        rows += candidates ? candidates->size()
                           : folded_[static_cast<std::size_t>(section)].ends.size();
    }
    std::vector<std::optional<ShownSection>> asked(sections.size());
    for_each_section(sections.size(), rows >= kRowsWorthThreadsToSearch, [&](std::size_t i) {
        asked[i] = shown_section(sections[i].first, sections[i].second);
    });
    Shown shown;
    for (std::optional<ShownSection>& section : asked) {
        if (section) shown.push_back(std::move(*section));
    }
    return shown;
}

NoteFilterModel::Shown NoteFilterModel::shown_rows() {
    std::vector<std::pair<int, const std::vector<int>*>> sections;
    for (std::size_t s = 0; s < folded_.size(); ++s) sections.emplace_back(as_row(s), nullptr);
    return asked_sections(sections);
}

NoteFilterModel::Shown NoteFilterModel::narrowed_rows() {
    std::vector<std::pair<int, const std::vector<int>*>> sections;
    for (const ShownSection& before : shown_) sections.emplace_back(before.source, &before.rows);
    return asked_sections(sections);
}

int NoteFilterModel::shown_position(int source_section) const {
    const auto found = std::lower_bound(
        shown_.begin(), shown_.end(), source_section,
        [](const ShownSection& section, int source) { return section.source < source; });
    if (found == shown_.end() || found->source != source_section) return -1;
    return as_row(static_cast<std::size_t>(found - shown_.begin()));
}

void NoteFilterModel::begin_layout_change() {
    emit layoutAboutToBeChanged();
    in_layout_change_ = true;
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
    in_layout_change_ = false;
    emit layoutChanged();
}

// After rows below `parent` (a section), or sections, came, went or moved:
// that section is folded and asked again, or every section when sections
// changed.
void NoteFilterModel::source_rows_changed(const QModelIndex& parent) {
    if (parent.isValid()) folded_[static_cast<std::size_t>(parent.row())].stale = true;
    if (text_.isEmpty()) return;
    if (!parent.isValid()) {
        shown_ = shown_rows();
    } else {
        refilter_section(parent.row());
    }
    if (in_layout_change_) end_layout_change();
    emit shown_rows_changed();
}

void NoteFilterModel::refilter_section(int section) {
    fold_stale_sections();
    std::optional<ShownSection> now = shown_section(section, nullptr);
    const auto at = std::lower_bound(
        shown_.begin(), shown_.end(), section,
        [](const ShownSection& shown, int source) { return shown.source < source; });
    const bool was_shown = at != shown_.end() && at->source == section;
    if (was_shown && now) {
        *at = std::move(*now);
    } else if (was_shown) {
        shown_.erase(at);
    } else if (now) {
        shown_.insert(at, std::move(*now));
    }
}

void NoteFilterModel::source_data_changed(const QModelIndex& top_left,
                                          const QModelIndex& bottom_right,
                                          const QList<int>& roles) {
    // Rows of one section, or sections: the first to the last of them shown.
    const auto forward = [&] {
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
    };
    // The times a fill gets after its rows change no text a find looks at.
    if (top_left.column() == kChangedColumn && bottom_right.column() == kChangedColumn) {
        if (!text_.isEmpty()) forward();
        return;
    }
    const QModelIndex section = top_left.parent();
    if (!section.isValid()) {
        for (int s = top_left.row(); s <= bottom_right.row(); ++s) {
            folded_[static_cast<std::size_t>(s)].stale = true;
        }
    } else {
        // A row's colour changes often, its texts seldom (a saved note): the
        // section is folded again only when a row's texts differ.
        FoldedSection& folded = folded_[static_cast<std::size_t>(section.row())];
        for (int r = top_left.row(); r <= bottom_right.row() && !folded.stale; ++r) {
            const std::size_t start = r == 0 ? 0 : folded.ends[static_cast<std::size_t>(r) - 1];
            const std::string_view before =
                std::string_view(folded.texts)
                    .substr(start, folded.ends[static_cast<std::size_t>(r)] - start);
            if (folded_row(section.row(), r) != before) folded.stale = true;
        }
    }
    if (text_.isEmpty()) return;
    const bool texts_changed =
        section.isValid() ? folded_[static_cast<std::size_t>(section.row())].stale : true;
    if (texts_changed) {
        // A saved note may now match, or no longer.
        Shown before = shown_;
        if (section.isValid()) {
            refilter_section(section.row());
        } else {
            shown_ = shown_rows();
        }
        if (shown_ != before) {
            Shown after = std::move(shown_);
            shown_ = std::move(before);
            show(std::move(after));
            return;
        }
    }
    forward();
}

QModelIndex NoteFilterModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid()) {
        if (row >= as_row(shown_.size())) return {};
        return createIndex(row, column, kSectionRow);
    }
    if (parent.internalId() != kSectionRow || parent.column() != 0) return {};
    if (parent.row() >= as_row(shown_.size())) return {};
    const ShownSection& section = shown_[static_cast<std::size_t>(parent.row())];
    if (row >= as_row(section.rows.size())) return {};
    return createIndex(row, column, static_cast<quintptr>(section.source) + 1);
}

QModelIndex NoteFilterModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kSectionRow) return {};
    const int position = shown_position(static_cast<int>(child.internalId() - 1));
    if (position < 0) return {};
    return createIndex(position, 0, kSectionRow);
}

QModelIndex NoteFilterModel::sibling(int row, int column, const QModelIndex& index) const {
    return this->index(row, column, parent(index));
}

int NoteFilterModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return as_row(shown_.size());
    if (parent.internalId() != kSectionRow || parent.column() != 0) return 0;
    if (parent.row() >= as_row(shown_.size())) return 0;
    return as_row(shown_[static_cast<std::size_t>(parent.row())].rows.size());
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

Qt::ItemFlags NoteFilterModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !sourceModel()) return Qt::NoItemFlags;
    if (index.internalId() == kSectionRow) return sourceModel()->flags(mapToSource(index));
    // A view asks this of every row it lays out: what the tree below says of
    // each row below a section, answered without finding the row there.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QModelIndex NoteFilterModel::mapToSource(const QModelIndex& shown) const {
    if (!shown.isValid() || !sourceModel()) return {};
    if (shown.internalId() == kSectionRow) {
        if (shown.row() >= as_row(shown_.size())) return {};
        return sourceModel()->index(shown_[static_cast<std::size_t>(shown.row())].source,
                                    shown.column());
    }
    const int position = shown_position(static_cast<int>(shown.internalId() - 1));
    if (position < 0) return {};
    const ShownSection& section = shown_[static_cast<std::size_t>(position)];
    if (shown.row() >= as_row(section.rows.size())) return {};
    return sourceModel()->index(section.rows[static_cast<std::size_t>(shown.row())], shown.column(),
                                sourceModel()->index(section.source, 0));
}

QModelIndex NoteFilterModel::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid()) return {};
    const QModelIndex section = source.parent();
    if (!section.isValid()) {
        const int position = shown_position(source.row());
        if (position < 0) return {};
        return createIndex(position, source.column(), kSectionRow);
    }
    const int position = shown_position(section.row());
    if (position < 0) return {};
    const std::vector<int>& kept = shown_[static_cast<std::size_t>(position)].rows;
    const auto found = std::lower_bound(kept.begin(), kept.end(), source.row());
    if (found == kept.end() || *found != source.row()) return {};
    return createIndex(as_row(static_cast<std::size_t>(found - kept.begin())), source.column(),
                       static_cast<quintptr>(section.row()) + 1);
}

}  // namespace pathwick
