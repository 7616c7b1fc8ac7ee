#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "db/note_rows.h"

class QThreadPool;

// Whether stored paths are files or folders, asked of the file system off the
// GUI thread: a path on a network share that answers slowly or never (a
// hard-mounted share whose server is down, an offline mapped drive) must not
// hold up start-up, the tray, a show or a refresh. Only the rows the view
// shows are asked about (the model asks when a row's colour is first wanted);
// a row shows as a missing path until its answer comes, then takes its colour.
// Paths are path text (path_text.h): the file system is asked with their bytes.
namespace pathwick {

class NoteTreeModel;

class PathKindLookup : public QObject {
    Q_OBJECT

  public:
    explicit PathKindLookup(NoteTreeModel& model, QObject* parent = nullptr);
    // Never waits for a lookup that does not return: its thread is left to
    // end with the process.
    ~PathKindLookup() override;

    // Looks the path of a shown row up, unless its lookup is under way. A
    // fill drops the lookups of the fill before it that have not started; a
    // double-click's check is never dropped.
    void look_up(const QString& path);

    // What the double-click needs to know, answered on the GUI thread (the
    // callback is dropped if this object goes first).
    struct PathState {
        bool exists = false;
        bool is_file = false;
        bool is_dir = false;
        // When asked for: the nearest folder above the path that exists.
        QString nearest_folder = {};
    };
    void check_path(const QString& path, std::function<void(const PathState&)> then,
                    bool find_nearest_folder = false);

    // What the rows' lookups saw, handed over on the GUI thread with each
    // batch of answers: the identity of each path that exists (to record it),
    // and the paths where nothing exists (to look for where they went).
    using Seen = std::vector<std::pair<QString, FileIdentity>>;
    void set_seen(std::function<void(Seen identities, QStringList missing)> on_seen);

    // Looks for where the file or folder of `identity`, once at `path`, went
    // (find_moved), off the GUI thread; a place found shows on the path's
    // rows (NoteTreeModel::apply_found).
    void find_moved(const QString& path, const FileIdentity& identity);

    // True while any lookup is queued or running.
    bool busy() const;

  private:
    struct Shared;
    void forget_rows();
    int current_fill() const;
    void collect_answers();
    void make_room_for_stuck_lookups();

    NoteTreeModel& model_;
    QThreadPool* pool_;  // owned, but abandoned if a lookup never returns
    std::shared_ptr<Shared> shared_;
    // Paths asked about whose answers have not been applied.
    QSet<QString> kinds_pending_;
    QHash<int, std::function<void(const PathState&)>> checks_pending_;
    // Paths whose new place is being looked for.
    QSet<QString> searches_pending_;
    std::function<void(Seen, QStringList)> on_seen_;
    int next_check_ = 0;
    // Picks the answers up while lookups are out; idle otherwise.
    QTimer collector_;
};

}  // namespace pathwick
