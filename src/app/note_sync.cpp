/*
 * Joins the sync engine to the window. Two timers and a file watcher lead to run_pass(), which
 * hands the work to the engine; the engine's answer is queued back to the GUI thread, where
 * passed() gives it to the callback. The flags running_ and again_ are touched on the GUI thread
 * only, so they need no lock. start_sync() builds the configuration from the settings and supplies
 * the callback that updates the notices and the tree.
 */
#include "app/note_sync.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSysInfo>

#include "app/pathwick_app.h"
#include "app/settings/settings.h"
#include "base/event_guard.h"
#include "db/database.h"

namespace pathwick {
namespace {

// The pass's changes as one change of the tree, when they fit in one.
std::optional<TreeChange> tree_change_of(const sync::SyncReport& report) {
    // Each sum counts both lists, because one addition plus one removal is already two changes: 1
    // + 1 > 1 gives nullopt, and the caller then has the tree filled whole.
    if (report.added_groups.size() + report.removed_groups.size() > 1 ||
        report.saved_current_notes.size() + report.removed_current_notes.size() > 1)
        return std::nullopt;
    TreeChange change;
    for (const std::string& path : report.changed_paths) change.paths.emplace_back(path);
    if (!report.added_groups.empty()) change.added_group = report.added_groups[0];
    if (!report.removed_groups.empty()) change.deleted_group = report.removed_groups[0];
    if (!report.saved_current_notes.empty())
        change.saved_current_note =
            CurrentNote{report.saved_current_notes[0].first, report.saved_current_notes[0].second};
    if (!report.removed_current_notes.empty())
        change.deleted_current_note = report.removed_current_notes[0];
    return change;
}

}  // namespace

NoteSync::NoteSync(Database& database, sync::SyncConfig config,
                   std::function<void(Outcome)> on_pass)
    : folder_(QString::fromStdString(config.folder)), on_pass_(std::move(on_pass)) {
    // `config` is moved from here; folder_ took its copy of the folder earlier, in the initialiser
    // list.
    engine_ = std::make_unique<sync::SyncEngine>(database.sync_store(), std::move(config));
    soon_.setSingleShot(true);
    soon_.setInterval(kSoonMs);
    connect(&soon_, &QTimer::timeout, this, guarded("sync", [this] { run_pass(); }));
    periodic_.setInterval(kPeriodicMs);
    connect(&periodic_, &QTimer::timeout, this, guarded("sync", [this] { run_pass(); }));
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            guarded("sync", [this] { soon(); }));
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, guarded("sync", [this] { soon(); }));
    watch_files();
    periodic_.start();
    // Comes last, when the engine and the connections exist. Its answer is queued, so on_pass_ is
    // not called from inside the constructor.
    run_pass();
}

void NoteSync::soon() {
    // Starting a running timer restarts it, so a burst becomes one pass: calls at 0, 100 and 200
    // ms fire once, at 500 ms. The periodic timer still brings passes while changes keep pushing
    // this one back.
    soon_.start();
}

void NoteSync::watch_files() {
    // Asked again on each pass, since the watcher drops a folder that is deleted and cannot add
    // one that does not exist yet.
    if (!watcher_.directories().contains(folder_)) watcher_.addPath(folder_);
    // The files a sync tool renames into place come and go: watch what is there now.
    const QStringList names = QDir(folder_).entryList({"*.pwlog", "*.pwsnap"}, QDir::Files);
    QStringList files;
    for (const QString& name : names) files << QDir(folder_).filePath(name);
    // The watcher forgets a file that was removed or replaced, so a name seen before can be absent
    // here and has to be added again.
    const QStringList watched = watcher_.files();
    for (const QString& file : files)
        if (!watched.contains(file)) watcher_.addPath(file);
}

void NoteSync::run_pass() {
    // However many requests arrive during a pass, they leave one mark and lead to one further
    // pass.
    if (running_) {
        again_ = true;
        return;
    }
    // Only passed() clears this, so both callbacks below must end in answer(); a path without it
    // would block all later passes.
    running_ = true;
    watch_files();
    QPointer<NoteSync> self(this);
    // The worker answers on its own thread; the answer is taken on the GUI
    // thread, and dropped when this copy's sync has gone meanwhile.
    const auto answer = [self](Outcome outcome) {
        // The context object is qApp, not `self`, because this runs on the worker's thread, where
        // `self` may be going away. The pointer is tested only inside the queued call.
        QMetaObject::invokeMethod(
            qApp,
            [self, outcome = std::move(outcome)]() mutable {
                if (self) self->passed(std::move(outcome));
            },
            Qt::QueuedConnection);
    };
    engine_->pass_later(
        [answer](sync::SyncReport report) {
            QStringList lines;
            // A notice that several entries share is shown once, at its first place.
            for (const std::string& line : report.notices) {
                const QString text = QString::fromStdString(line);
                if (!lines.contains(text)) lines << text;
            }
            Outcome outcome;
            outcome.tables_changed = report.tables_changed;
            // tables_changed with no `change` tells the receiver to fill the whole tree.
            if (report.tables_changed) outcome.change = tree_change_of(report);
            outcome.notice = lines.join('\n');
            answer(std::move(outcome));
        },
        [answer](const std::string& message) {
            // tables_changed stays false, so a failed pass alters the notice and leaves the tree
            // alone.
            Outcome outcome;
            outcome.notice = QStringLiteral("Sync: the notes could not be synced: %1")
                                 .arg(QString::fromStdString(message));
            answer(std::move(outcome));
        });
}

void NoteSync::passed(Outcome outcome) {
    // Cleared before the run_pass() below, which would otherwise only set again_ and return.
    running_ = false;
    on_pass_(std::move(outcome));
    if (std::exchange(again_, false)) run_pass();
}

void PathWickApp::start_sync() {
    const std::string folder = settings_.sync_folder();
    // With no folder set, sync_ is not created.
    if (folder.empty()) return;
    sync::SyncConfig config;
    QString folder_text = QString::fromStdString(folder);
    // Only the user's own home is expanded: with the home /home/ada, "~/notes" keeps "/notes"
    // after mid(1) and becomes /home/ada/notes, while "~bob/notes" stays a relative name.
    if (folder_text == "~" || folder_text.startsWith("~/") || folder_text.startsWith("~\\"))
        folder_text = QDir::homePath() + folder_text.mid(1);
    config.folder = QDir::cleanPath(QDir::current().absoluteFilePath(folder_text)).toStdString();
    std::vector<std::string> refused;
    config.roots =
        sync::PathRoots(settings_.path_roots(), QDir::homePath().toStdString(), &refused);
    // The cut counts UTF-16 units, before the conversion, so the UTF-8 name can be longer than 64
    // bytes.
    config.machine_name = QSysInfo::machineHostName().left(64).toStdString();
    if (config.machine_name.empty()) config.machine_name = "this machine";
    for (const std::string& name : refused)
        options_.notices << QStringLiteral(
                                "Sync: the root \"%1\" in \"path_roots\" is not used: its "
                                "name or folder is not valid")
                                .arg(QString::fromStdString(name));
    sync_ = std::make_unique<NoteSync>(*database_, std::move(config),
                                       [this](NoteSync::Outcome outcome) {
                                           // Passes repeat every few seconds, so the notices are
                                           // refreshed only when the text differs. An empty notice
                                           // after a good pass clears the old one.
                                           if (outcome.notice != sync_notice_) {
                                               sync_notice_ = outcome.notice;
                                               refresh_notices();
                                           }
                                           if (!outcome.tables_changed) return;
                                           if (!window_visible()) {
                                               // The rows read at start-up no longer hold, though
                                               // the data version (other programs' commits) says
                                               // nothing changed: the next show reads them again.
                                               shown_tree_->forget_unshown_version();
                                               return;
                                           }
                                           // Shown as this copy's own changes are.
                                           if (outcome.change) {
                                               shown_tree_->show_change(*outcome.change);
                                           } else {
                                               shown_tree_->fill_shown_tree_later();
                                           }
                                       });
}

}  // namespace pathwick
