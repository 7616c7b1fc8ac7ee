#include "ui/note_filter.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <span>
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
constexpr std::size_t kRowsWorthThreadsToSearch = 50000;
// How many rows a folding thread folds between its looks at whether it is
// to stop.
constexpr std::size_t kRowsBetweenStops = 1024;

std::vector<int> every_row(std::size_t count) {
    std::vector<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

// A row's texts as stored, its path (none for a Current note) and its note:
// the one way the find reads a row.
struct StoredTexts {
    std::string_view path;
    std::string_view note;
};

StoredTexts texts_of(const FileNoteView& row) {
    return {row.file_path.stored(), row.note_text};
}

StoredTexts texts_of(const CurrentNote& row) {
    return {{}, row.note_text};
}

// The rows of one section below: its path rows or its Current notes.
struct SectionRows {
    const FileNoteList* files = nullptr;
    std::span<const CurrentNote> notes;

    SectionRows() = default;
    SectionRows(const FileNoteList& file_rows, std::span<const CurrentNote> current)
        : files(&file_rows), notes(current) {}

    bool of_files() const { return files && !files->empty(); }
    std::size_t size() const { return of_files() ? files->size() : notes.size(); }
    // What a row's reading starts with: a path row's bytes, a note itself.
    const void* row_at(std::size_t row) const {
        return of_files() ? static_cast<const void*>((*files)[row].file_path.bytes.data())
                          : static_cast<const void*>(&notes[row]);
    }
    StoredTexts operator[](std::size_t row) const {
        return of_files() ? texts_of((*files)[row]) : texts_of(notes[row]);
    }
};

// Asks the memory for what is read ahead of its reading: a row's texts may
// lie anywhere, and a search that waits for each in turn waits longer than
// it compares.
void prefetch(const void* at) {
#if defined(__GNUC__)
    __builtin_prefetch(at);
#else
    (void)at;
#endif
}

void prefetch(const StoredTexts& texts) {
    prefetch(texts.path.data());
    prefetch(texts.note.data());
}

// How many rows ahead of the one searched their texts are asked for, and
// twice as far ahead, among rows asked out of order, the rows themselves.
constexpr std::size_t kRowsPrefetched = 16;

bool beyond_ascii(const StoredTexts& texts) {
    return folds_beyond_ascii(texts.path) || folds_beyond_ascii(texts.note);
}

// The row's texts folded, each ended by a break, as a section keeps them.
void append_folded_row(std::string& out, const StoredTexts& texts) {
    append_folded(out, texts.path);
    out.push_back(kFoldedBreak);
    append_folded(out, texts.note);
    out.push_back(kFoldedBreak);
}

// Keeps `row` folded in `folded` when its fold is more than ASCII lowered.
template <typename Folded>
void fold_row(Folded& folded, std::size_t row, const StoredTexts& texts) {
    if (!beyond_ascii(texts)) return;
    folded.rows.push_back(static_cast<std::uint32_t>(row));
    append_folded_row(folded.texts, texts);
    folded.ends.push_back(static_cast<std::uint32_t>(folded.texts.size()));
}

template <typename Folded>
void trim(Folded& folded) {
    folded.texts.shrink_to_fit();
    folded.rows.shrink_to_fit();
    folded.ends.shrink_to_fit();
}

// Folds every row of `rows` into `folded`; false when `stop` was set first.
template <typename Folded>
bool fold_section_rows(const SectionRows& rows, Folded& folded, const std::atomic<bool>* stop) {
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (stop && row % kRowsBetweenStops == 0 && stop->load(std::memory_order_relaxed)) {
            return false;
        }
        fold_row(folded, row, rows[row]);
    }
    trim(folded);
    folded.stale = false;
    return true;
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

std::string_view NoteFilterModel::FoldedSection::texts_of(std::size_t entry) const {
    const std::size_t start = entry == 0 ? 0 : ends[entry - 1];
    return std::string_view(texts).substr(start, ends[entry] - start);
}

// One run of folding on threads: each task a section, its rows read through
// spans taken on the GUI thread, its result written by the one thread that
// took it and read once every thread is joined. The rows stay as they are
// until then: every change of them is told before it comes (Qt's signals,
// texts_about_to_change), and stops and joins the run first.
class NoteFilterModel::Folding {
  public:
    struct Task {
        int section = 0;
        SectionRows rows;
        FoldedSection result;
        bool done = false;
    };

    Folding(std::uint64_t run, std::vector<Task> tasks) : run_(run), tasks_(std::move(tasks)) {}
    ~Folding() { join(); }

    std::uint64_t run() const { return run_; }
    std::vector<Task>& tasks() { return tasks_; }

    // `done` is called on the last thread to end.
    template <typename Done>
    void start(unsigned threads, Done done) {
        running_ = threads;
        for (unsigned t = 0; t < threads; ++t) {
            threads_.emplace_back([this, done] {
                for (std::size_t i = next_++; i < tasks_.size() && !stop_; i = next_++) {
                    Task& task = tasks_[i];
                    task.done = fold_section_rows(task.rows, task.result, &stop_);
                }
                if (running_.fetch_sub(1) == 1) done();
            });
        }
    }
    void stop() {
        stop_ = true;
        join();
    }
    void join() {
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

  private:
    std::uint64_t run_;
    std::vector<Task> tasks_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> next_{0};
    std::atomic<unsigned> running_{0};
    std::atomic<bool> stop_{false};
};

NoteFilterModel::NoteFilterModel(QObject* parent) : QAbstractProxyModel(parent) {}

NoteFilterModel::~NoteFilterModel() {
    stop_folding(false);
}

// Needs a source that is set and is a NoteTreeModel: the cast is not checked.
const NoteTreeModel& NoteFilterModel::rows() const {
    return *static_cast<const NoteTreeModel*>(sourceModel());
}

std::size_t NoteFilterModel::row_count(int section) const {
    return rows().file_rows(section).size() + rows().current_rows(section).size();
}

void NoteFilterModel::setSourceModel(QAbstractItemModel* source) {
    beginResetModel();
    stop_folding(false);
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    // Before a saved note is written over its row, and before the rows go
    // with the tree: no thread may be reading them.
    connect(static_cast<NoteTreeModel*>(source), &NoteTreeModel::texts_about_to_change, this,
            [this] { stop_folding(true); });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The rows the folding reads go with the reset, maybe freed on
        // another thread: it ends here.
        stop_folding(false);
        beginResetModel();
    });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        folded_.assign(static_cast<std::size_t>(sourceModel()->rowCount()), FoldedSection());
        // The rows show at once; their folding goes on after.
        start_folding();
        shown_ = text_.isEmpty() ? Shown() : answer();
        endResetModel();
        emit shown_rows_changed();
    });
    const auto about_to_change = [this] {
        stop_folding(true);
        if (!text_.isEmpty()) begin_layout_change();
    };
    for (const auto about_to :
         {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved}) {
        connect(source, about_to, this, about_to_change);
    }
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, about_to_change);
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, about_to_change);
    // The folded sections follow the sections below, and a section's folded
    // rows its rows: only the rows that came or changed are folded.
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                const int count = last - first + 1;
                if (!parent.isValid()) {
                    folded_.insert(folded_.begin() + first, static_cast<std::size_t>(count),
                                   FoldedSection());
                } else {
                    refold_rows(parent.row(), static_cast<std::size_t>(first), 0,
                                static_cast<std::size_t>(count));
                }
                source_rows_changed(parent, first, 0, count);
            });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
                const int count = last - first + 1;
                if (!parent.isValid()) {
                    folded_.erase(folded_.begin() + first, folded_.begin() + last + 1);
                } else {
                    refold_rows(parent.row(), static_cast<std::size_t>(first),
                                static_cast<std::size_t>(count), 0);
                }
                source_rows_changed(parent, first, count, 0);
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
                    sections_moved(first, last, to);
                    return;
                }
                // The rows between where the run was and where it went.
                const int from = std::min(first, to);
                const int span = (to < first ? last + 1 : to) - from;
                refold_rows(parent.row(), static_cast<std::size_t>(from),
                            static_cast<std::size_t>(span), static_cast<std::size_t>(span));
                source_rows_changed(parent, from, span, span);
            });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
        for (FoldedSection& section : folded_) section = FoldedSection();
        source_rows_changed({}, 0, 0, 0);
    });
    connect(source, &QAbstractItemModel::dataChanged, this, &NoteFilterModel::source_data_changed);
    connect(source, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
    folded_.assign(static_cast<std::size_t>(source->rowCount()), FoldedSection());
    start_folding();
    shown_ = text_.isEmpty() ? Shown() : answer();
    endResetModel();
}

// Folds the stale sections: a few rows here, more on threads of their own
// (the largest sections first), whose end is told to folding_done. The
// group names are folded here: asking for them makes indexes.
void NoteFilterModel::start_folding() {
    if (folding_) return;
    std::vector<Folding::Task> tasks;
    std::size_t stale_rows = 0;
    for (std::size_t s = 0; s < folded_.size(); ++s) {
        FoldedSection& folded = folded_[s];
        if (!folded.stale) continue;
        const int section = as_row(s);
        folded.group_name.clear();
        if (const Group* group = rows().group(sourceModel()->index(section, 0))) {
            folded.group_name = pathwick::folded(stored_bytes(group->name));
        }
        Folding::Task task;
        task.section = section;
        task.rows = {rows().file_rows(section), rows().current_rows(section)};
        stale_rows += task.rows.size();
        tasks.push_back(std::move(task));
    }
    if (tasks.empty()) return;
    const auto take = [this](Folding::Task& task) {
        FoldedSection& into = folded_[static_cast<std::size_t>(task.section)];
        task.result.group_name = std::move(into.group_name);
        into = std::move(task.result);
    };
    const unsigned threads = worker_threads();
    if (stale_rows < kRowsWorthThreadsToFold || threads == 1) {
        for (Folding::Task& task : tasks) {
            fold_section_rows(task.rows, task.result, nullptr);
            take(task);
        }
        return;
    }
    std::stable_sort(tasks.begin(), tasks.end(), [](const auto& a, const auto& b) {
        return a.rows.size() > b.rows.size();
    });
    const std::uint64_t run = ++folding_runs_;
    folding_ = std::make_unique<Folding>(run, std::move(tasks));
    folding_->start(threads, [this, run] {
        QMetaObject::invokeMethod(this, [this, run] { folding_done(run); }, Qt::QueuedConnection);
    });
}

// Stops the folding and joins its threads; the sections they finished are
// kept when `keep_done`, the others stay stale.
void NoteFilterModel::stop_folding(bool keep_done) {
    if (!folding_) return;
    folding_->stop();
    if (keep_done) {
        for (Folding::Task& task : folding_->tasks()) {
            if (!task.done) continue;
            FoldedSection& into = folded_[static_cast<std::size_t>(task.section)];
            task.result.group_name = std::move(into.group_name);
            into = std::move(task.result);
        }
    }
    folding_.reset();
}

void NoteFilterModel::folding_done(std::uint64_t run) {
    if (!folding_ || folding_->run() != run) return;
    stop_folding(true);
    start_folding();
    if (folding()) return;
    // The text typed meanwhile, answered now.
    const bool owed = answer_owed_;
    answer_owed_ = false;
    if (owed && !text_.isEmpty()) show(shown_rows());
}

// Rows [first, first + removed) of `section` were replaced by rows [first,
// first + added): those are folded, the rows after them renumbered.
void NoteFilterModel::refold_rows(int section, std::size_t first, std::size_t removed,
                                  std::size_t added) {
    FoldedSection& folded = folded_[static_cast<std::size_t>(section)];
    if (folded.stale) return;
    const SectionRows rows_now{rows().file_rows(section), rows().current_rows(section)};
    const auto entry_of = [&](std::size_t row) {
        return static_cast<std::size_t>(
            std::lower_bound(folded.rows.begin(), folded.rows.end(), row) - folded.rows.begin());
    };
    if (removed == added) {
        // A row's colour changes often, its texts seldom: nothing changes
        // while every row folds as it did.
        bool same = true;
        std::string now;
        for (std::size_t row = first, entry = entry_of(first); row < first + added && same; ++row) {
            const bool kept = entry < folded.rows.size() && folded.rows[entry] == row;
            if (beyond_ascii(rows_now[row]) != kept) {
                same = false;
            } else if (kept) {
                now.clear();
                append_folded_row(now, rows_now[row]);
                same = now == folded.texts_of(entry++);
            }
        }
        if (same) return;
    }
    FoldedSection out;
    out.stale = false;
    out.group_name = std::move(folded.group_name);
    const auto copy = [&](std::size_t entry, std::size_t row) {
        out.rows.push_back(static_cast<std::uint32_t>(row));
        out.texts.append(folded.texts_of(entry));
        out.ends.push_back(static_cast<std::uint32_t>(out.texts.size()));
    };
    std::size_t entry = 0;
    for (; entry < folded.rows.size() && folded.rows[entry] < first; ++entry) {
        copy(entry, folded.rows[entry]);
    }
    while (entry < folded.rows.size() && folded.rows[entry] < first + removed) ++entry;
    for (std::size_t row = first; row < first + added; ++row) fold_row(out, row, rows_now[row]);
    for (; entry < folded.rows.size(); ++entry) copy(entry, folded.rows[entry] + added - removed);
    trim(out);
    folded = std::move(out);
}

void NoteFilterModel::refold_group_names(int first, int last) {
    for (int s = first; s <= last; ++s) {
        std::string& name = folded_[static_cast<std::size_t>(s)].group_name;
        name.clear();
        if (const Group* group = rows().group(sourceModel()->index(s, 0))) {
            name = pathwick::folded(stored_bytes(group->name));
        }
    }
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
        shown_ = text_.isEmpty() ? Shown() : answer();
        if (text_.isEmpty()) answer_owed_ = false;
        endResetModel();
        emit shown_rows_changed();
        return;
    }
    // While the folding runs every row shows; the text is answered after.
    if (folding()) return;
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
        if (shown_[s].rows.size() != row_count(as_row(s))) return false;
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
// hold the text or are kept in view: a row kept folded is searched in its
// folded texts, any other on its own bytes.
std::vector<int> NoteFilterModel::matching_rows(int section,
                                                const std::vector<int>* candidates) const {
    const FoldedSection& folded = folded_[static_cast<std::size_t>(section)];
    const SectionRows stored{rows().file_rows(section), rows().current_rows(section)};
    const bool keeps = !kept_paths_.empty() || !kept_current_notes_.empty();
    const bool ascii_may_match = needle_.can_match_ascii();
    std::vector<int> kept;
    // Every row in question (a text typed on after one every row holds):
    // asked in order.
    if (candidates && candidates->size() == stored.size()) candidates = nullptr;
    if (!ascii_may_match && !keeps && !candidates) {
        // A text beyond ASCII: only the rows kept folded can hold it.
        for (std::size_t entry = 0; entry < folded.rows.size(); ++entry) {
            if (needle_.found_in_folded(folded.texts_of(entry))) {
                kept.push_back(as_row(folded.rows[entry]));
            }
        }
        return kept;
    }
    std::size_t entry = 0;  // the first kept folded at or after the row asked
    const auto ask = [&](std::size_t row) {
        while (entry < folded.rows.size() && folded.rows[entry] < row) ++entry;
        bool found = false;
        if (entry < folded.rows.size() && folded.rows[entry] == row) {
            found = needle_.found_in_folded(folded.texts_of(entry));
        } else if (ascii_may_match) {
            const StoredTexts texts = stored[row];
            found = needle_.found_in_ascii(texts.path) || needle_.found_in_ascii(texts.note);
        }
        // After a save during the find: a row kept in view shows too.
        if (found || (keeps && is_kept(section, as_row(row)))) kept.push_back(as_row(row));
    };
    // One allocation a section: threads that allocate as they go wait on
    // each other's allocator, and on the GUI thread freeing what they made.
    kept.reserve(candidates ? candidates->size() : stored.size());
    if (candidates) {
        const std::size_t count = candidates->size();
        const auto row_of = [&](std::size_t i) { return static_cast<std::size_t>((*candidates)[i]); };
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 2 * kRowsPrefetched < count) prefetch(stored.row_at(row_of(i + 2 * kRowsPrefetched)));
            if (i + kRowsPrefetched < count) prefetch(stored[row_of(i + kRowsPrefetched)]);
            ask(row_of(i));
        }
    } else {
        for (std::size_t row = 0; row < stored.size(); ++row) {
            if (row + kRowsPrefetched < stored.size()) prefetch(stored[row + kRowsPrefetched]);
            ask(row);
        }
    }
    if (kept.size() * 2 < kept.capacity()) kept.shrink_to_fit();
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
        shown.rows = every_row(row_count(section));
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
    std::size_t rows = 0;
    for (const auto& [section, candidates] : sections) {
        rows += candidates ? candidates->size() : row_count(section);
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

NoteFilterModel::Shown NoteFilterModel::every_row_shown() const {
    Shown shown;
    shown.reserve(folded_.size());
    for (std::size_t s = 0; s < folded_.size(); ++s) {
        shown.push_back({as_row(s), every_row(row_count(as_row(s)))});
    }
    return shown;
}

// The rows the text shows; while the folding runs, every row, the text's
// answer owed until it ends.
NoteFilterModel::Shown NoteFilterModel::answer() {
    answer_owed_ = folding();
    return folding() ? every_row_shown() : shown_rows();
}

NoteFilterModel::Shown::iterator NoteFilterModel::shown_at(int source_section) {
    return std::lower_bound(
        shown_.begin(), shown_.end(), source_section,
        [](const ShownSection& section, int source) { return section.source < source; });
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

// What `section` shows once its rows [first, first + removed) were replaced
// by rows [first, first + added): only those are asked, the rows shown after
// them renumbered.
std::optional<NoteFilterModel::ShownSection> NoteFilterModel::reasked_section(
    int section, std::size_t first, std::size_t removed, std::size_t added) {
    const FoldedSection& folded = folded_[static_cast<std::size_t>(section)];
    if (needle_.empty() ||
        (!folded.group_name.empty() && needle_.found_in_folded(folded.group_name))) {
        return shown_section(section, nullptr);
    }
    std::vector<int> asked(added);
    std::iota(asked.begin(), asked.end(), as_row(first));
    std::vector<int> found = matching_rows(section, &asked);
    const auto at = shown_at(section);
    const bool was_shown = at != shown_.end() && at->source == section;
    ShownSection now{section, {}};
    const auto before = was_shown ? std::span<const int>(at->rows) : std::span<const int>();
    const auto split = std::lower_bound(before.begin(), before.end(), as_row(first));
    const auto after = std::lower_bound(split, before.end(), as_row(first + removed));
    now.rows.reserve(static_cast<std::size_t>(split - before.begin()) + found.size() +
                     static_cast<std::size_t>(before.end() - after));
    now.rows.insert(now.rows.end(), before.begin(), split);
    now.rows.insert(now.rows.end(), found.begin(), found.end());
    const int shift = as_row(added) - as_row(removed);
    for (auto row = after; row != before.end(); ++row) now.rows.push_back(*row + shift);
    if (now.rows.empty()) return std::nullopt;
    return now;
}

void NoteFilterModel::set_shown_section(int section, std::optional<ShownSection> now) {
    const auto at = shown_at(section);
    const bool was_shown = at != shown_.end() && at->source == section;
    if (was_shown && now) {
        *at = std::move(*now);
    } else if (was_shown) {
        shown_.erase(at);
    } else if (now) {
        shown_.insert(at, std::move(*now));
    }
}

// Sections [first, first + removed) below were replaced by sections [first,
// first + added): those are asked, the sections shown after them
// renumbered.
void NoteFilterModel::sections_changed(int first, int removed, int added) {
    const auto begin = shown_at(first);
    const auto end = shown_at(first + removed);
    for (auto section = end; section != shown_.end(); ++section) section->source += added - removed;
    const auto at = shown_.erase(begin, end);
    const auto position = at - shown_.begin();
    std::vector<std::pair<int, const std::vector<int>*>> asked;
    for (int s = first; s < first + added; ++s) asked.emplace_back(s, nullptr);
    Shown came = asked_sections(asked);
    shown_.insert(shown_.begin() + position, std::make_move_iterator(came.begin()),
                  std::make_move_iterator(came.end()));
}

// Sections [first, last] below moved before section `to`: each shown
// section follows its own.
void NoteFilterModel::sections_moved(int first, int last, int to) {
    const int count = last - first + 1;
    const auto moved = [&](int source) {
        if (source >= first && source <= last) {
            return (to < first ? to : to - count) + (source - first);
        }
        if (to < first && source >= to && source < first) return source + count;
        if (to > last && source > last && source < to) return source - count;
        return source;
    };
    start_folding();
    if (text_.isEmpty()) return;
    if (folding() || answer_owed_) {
        shown_ = answer();
    } else {
        for (ShownSection& section : shown_) section.source = moved(section.source);
        std::sort(shown_.begin(), shown_.end(),
                  [](const auto& a, const auto& b) { return a.source < b.source; });
    }
    if (in_layout_change_) end_layout_change();
    emit shown_rows_changed();
}

// After rows below `parent` (a section), or sections, were replaced: rows
// [first, first + removed) by rows [first, first + added). What went stale
// is folded, and the rows that came are asked; every row is asked again
// after a reordering (nothing replaced) or once the folding that ran is
// done.
void NoteFilterModel::source_rows_changed(const QModelIndex& parent, int first, int removed,
                                          int added) {
    start_folding();
    if (text_.isEmpty()) return;
    const bool reordered = !parent.isValid() && removed == 0 && added == 0;
    if (folding() || answer_owed_ || reordered) {
        shown_ = answer();
    } else if (!parent.isValid()) {
        sections_changed(first, removed, added);
    } else {
        set_shown_section(parent.row(),
                          reasked_section(parent.row(), static_cast<std::size_t>(first),
                                          static_cast<std::size_t>(removed),
                                          static_cast<std::size_t>(added)));
    }
    if (in_layout_change_) end_layout_change();
    emit shown_rows_changed();
}

void NoteFilterModel::source_data_changed(const QModelIndex& top_left,
                                          const QModelIndex& bottom_right,
                                          const QList<int>& roles) {
    // The times a row gets after it is shown change no text a find looks at.
    if (top_left.column() == kChangedColumn && bottom_right.column() == kChangedColumn) {
        if (!text_.isEmpty() && !folding()) forward_data_changed(top_left, bottom_right, roles);
        return;
    }
    const QModelIndex section = top_left.parent();
    const auto first = static_cast<std::size_t>(top_left.row());
    const auto count = static_cast<std::size_t>(bottom_right.row() - top_left.row() + 1);
    if (!section.isValid()) {
        refold_group_names(top_left.row(), bottom_right.row());
    } else {
        refold_rows(section.row(), first, count, count);
    }
    start_folding();
    if (text_.isEmpty()) return;
    if (!folding()) {
        if (answer_owed_) {
            answer_owed_ = false;
            show(shown_rows());
            return;
        }
        // A saved note may now match, or no longer: only the rows changed are
        // asked (a row's colour changes often, and asks them too).
        if (section.isValid()) {
            std::optional<ShownSection> now =
                reasked_section(section.row(), first, count, count);
            const auto at = shown_at(section.row());
            const bool was_shown = at != shown_.end() && at->source == section.row();
            if (was_shown != now.has_value() || (now && *now != *at)) {
                begin_layout_change();
                set_shown_section(section.row(), std::move(now));
                end_layout_change();
                emit shown_rows_changed();
                return;
            }
        } else {
            Shown now = shown_rows();
            if (now != shown_) {
                show(std::move(now));
                return;
            }
        }
    }
    forward_data_changed(top_left, bottom_right, roles);
}

void NoteFilterModel::forward_data_changed(const QModelIndex& top_left,
                                           const QModelIndex& bottom_right,
                                           const QList<int>& roles) {
    // Rows of one section, or sections: the first to the last of them shown.
    QModelIndex first_shown;
    QModelIndex last_shown;
    for (int r = top_left.row(); r <= bottom_right.row(); ++r) {
        const QModelIndex shown = mapFromSource(top_left.siblingAtRow(r));
        if (!shown.isValid()) continue;
        if (!first_shown.isValid()) first_shown = shown;
        last_shown = shown;
    }
    if (!first_shown.isValid()) return;
    emit dataChanged(first_shown.siblingAtColumn(top_left.column()),
                     last_shown.siblingAtColumn(bottom_right.column()), roles);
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
    // The parameter hides the method of the same name, hence this->.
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
