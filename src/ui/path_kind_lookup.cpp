#include "ui/path_kind_lookup.h"

#include <QDeadlineTimer>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "ui/file_identity.h"
#include "ui/note_tree_model.h"
#include "ui/path_text.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

// A few lookups at once: a share answers faster to a few than to many.
constexpr int kLookupThreads = 4;
// A lookup running longer than this is taken as stuck (a server that is
// gone), and another thread takes its place, up to kMostThreads.
constexpr auto kStuckAfter = std::chrono::seconds(3);
constexpr int kMostThreads = 32;
// How soon answers show once they are there.
constexpr int kCollectMs = 30;
// The double-click's check goes before the rows' lookups, and they before
// the looks for where missing paths went, which take longer.
constexpr int kCheckPriority = 1;
constexpr int kSearchPriority = -1;

using Clock = std::chrono::steady_clock;

}  // namespace

// What the lookup threads and the GUI thread share, kept alive by both: a
// thread that returns after this object has gone finds no one to answer.
struct PathKindLookup::Shared {
    std::mutex mutex;
    std::vector<std::pair<QString, PathKind>> kinds;
    Seen identities;
    std::vector<std::pair<QString, std::optional<QString>>> found;
    std::vector<std::pair<int, PathState>> checks;
    QHash<QString, Clock::time_point> running;  // path -> when its lookup started
    // Which fill the row lookups are for: one queued for an earlier fill
    // ends without looking (the double-click's checks stay queued).
    int fill = 0;
};

PathKindLookup::PathKindLookup(NoteTreeModel& model, QObject* parent)
    : QObject(parent), model_(model), pool_(new QThreadPool), shared_(std::make_shared<Shared>()) {
    pool_->setMaxThreadCount(kLookupThreads);
    pool_->setObjectName("path lookups");
    collector_.setInterval(kCollectMs);
    connect(&collector_, &QTimer::timeout, this, &PathKindLookup::collect_answers);
    // Emptying the tree (a fill, a hide) deletes its rows: what was still
    // to be looked up for them is not wanted any more.
    connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, &PathKindLookup::forget_rows);
    model_.set_kind_wanted([this](const QString& path) { look_up(path); });
}

void PathKindLookup::forget_rows() {
    const std::lock_guard lock(shared_->mutex);
    ++shared_->fill;
    // Answers not yet applied are for rows that are gone; what is running
    // still answers, and stays pending.
    shared_->kinds = {};
    kinds_pending_.clear();
    for (auto it = shared_->running.cbegin(); it != shared_->running.cend(); ++it)
        kinds_pending_.insert(it.key());
}

PathKindLookup::~PathKindLookup() {
    pool_->clear();
    // A lookup that never returns would keep the pool's destructor waiting.
    if (pool_->waitForDone(100)) delete pool_;
}

bool PathKindLookup::busy() const {
    return !kinds_pending_.isEmpty() || !checks_pending_.isEmpty() || !searches_pending_.isEmpty();
}

void PathKindLookup::set_seen(std::function<void(Seen, QStringList)> on_seen) {
    on_seen_ = std::move(on_seen);
}

void PathKindLookup::find_moved(const QString& path, const FileIdentity& identity) {
    if (searches_pending_.contains(path)) return;
    searches_pending_.insert(path);
    make_room_for_stuck_lookups();
    pool_->start(
        [shared = shared_, path, identity] {
            std::optional<QString> place = pathwick::find_moved(path, identity);
            const std::lock_guard lock(shared->mutex);
            shared->found.emplace_back(path, std::move(place));
        },
        kSearchPriority);
    if (!collector_.isActive()) collector_.start();
}

void PathKindLookup::look_up(const QString& path) {
    // A path whose lookup is under way already gets its answer from it.
    if (kinds_pending_.contains(path)) return;
    kinds_pending_.insert(path);
    make_room_for_stuck_lookups();
    pool_->start([shared = shared_, path, fill = current_fill()] {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->fill != fill) return;
            shared->running.insert(path, Clock::now());
        }
        const PathKind kind = path_kind(path);
        const std::optional<FileIdentity> identity =
            kind == PathKind::missing ? std::nullopt : identity_at(path);
        const std::lock_guard lock(shared->mutex);
        shared->running.remove(path);
        shared->kinds.emplace_back(path, kind);
        if (identity) shared->identities.emplace_back(path, *identity);
    });
    if (!collector_.isActive()) collector_.start();
}

int PathKindLookup::current_fill() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->fill;
}

void PathKindLookup::check_path(const QString& path, std::function<void(const PathState&)> then,
                                bool find_nearest_folder) {
    const int id = next_check_++;
    checks_pending_.insert(id, std::move(then));
    make_room_for_stuck_lookups();
    pool_->start(
        [shared = shared_, path, id, find_nearest_folder] {
            const FileState found = file_state(path);
            PathState state{found.exists, found.is_file, found.is_dir};
            if (find_nearest_folder) {
                QString folder = containing_folder(path);
                while (!file_state(folder).exists && containing_folder(folder) != folder) {
                    folder = containing_folder(folder);
                }
                state.nearest_folder = folder;
            }
            const std::lock_guard lock(shared->mutex);
            shared->checks.emplace_back(id, state);
        },
        kCheckPriority);
    if (!collector_.isActive()) collector_.start();
}

void PathKindLookup::make_room_for_stuck_lookups() {
    int stuck = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        const auto now = Clock::now();
        for (const Clock::time_point started : shared_->running)
            if (now - started > kStuckAfter) ++stuck;
    }
    pool_->setMaxThreadCount(std::min(kLookupThreads + stuck, kMostThreads));
}

void PathKindLookup::collect_answers() {
    std::vector<std::pair<QString, PathKind>> kinds;
    std::vector<std::pair<int, PathState>> checks;
    Seen identities;
    std::vector<std::pair<QString, std::optional<QString>>> found;
    {
        const std::lock_guard lock(shared_->mutex);
        kinds.swap(shared_->kinds);
        checks.swap(shared_->checks);
        identities.swap(shared_->identities);
        found.swap(shared_->found);
    }
    QStringList missing;
    for (const auto& [path, kind] : kinds) {
        kinds_pending_.remove(path);
        model_.apply_kind(path, kind);
        if (kind == PathKind::missing) missing << path;
    }
    for (auto& [path, place] : found) {
        searches_pending_.remove(path);
        if (place) model_.apply_found(path, *place);
    }
    if (on_seen_ && (!identities.empty() || !missing.isEmpty())) {
        on_seen_(std::move(identities), std::move(missing));
    }
    for (const auto& [id, state] : checks) {
        // Taken out first: the callback may open a modal box.
        const auto then = checks_pending_.take(id);
        if (then) then(state);
    }
    if (!busy()) collector_.stop();
}

}  // namespace pathwick
