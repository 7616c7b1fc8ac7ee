#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "sync/sync_engine.h"
#include "ui/tree_changes.h"

namespace pathwick {

class Database;

// Runs the sync engine's passes for the running copy: at start, soon after
// a change here, when the shared folder's files change (the file system's
// word, and a periodic look for what it misses) — one pass at a time, each
// on the database's worker. What a pass says reaches `on_pass` on the GUI
// thread.
class NoteSync : public QObject {
    Q_OBJECT

  public:
    struct Outcome {
        bool tables_changed = false;
        // What the window must show of it, when one change says it all;
        // otherwise the tree is filled whole.
        std::optional<TreeChange> change;
        QString notice;  // empty when all is well
    };

    NoteSync(Database& database, sync::SyncConfig config, std::function<void(Outcome)> on_pass);

    // A pass shortly: something changed here or in the folder.
    void soon();

    static constexpr int kSoonMs = 300;
    static constexpr int kPeriodicMs = 5000;

  private:
    void run_pass();
    void passed(Outcome outcome);
    void watch_files();

    std::unique_ptr<sync::SyncEngine> engine_;
    QString folder_;
    std::function<void(Outcome)> on_pass_;
    QFileSystemWatcher watcher_;
    QTimer soon_;
    QTimer periodic_;
    bool running_ = false;
    bool again_ = false;
};

}  // namespace pathwick
