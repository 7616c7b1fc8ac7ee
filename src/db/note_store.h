#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/note_rows.h"

namespace pathwick {

class DbWorker;

// Every request the program makes of its database, one method each. Each
// method is exactly one worker task (one transaction) and raises DbError with
// the engine's message when it fails. The SQL of the program lives here.
class NoteStore {
  public:
    explicit NoteStore(DbWorker& worker) : worker_(worker) {}

    // The tree's sections and rows, all in one request: a round trip to the
    // worker per group would cost more than the group's rows at a thousand
    // groups. Rows come in the order they were stored.
    TreeContents tree_contents();
    // The same rows without their paths' times (TreeContents::times_read
    // false), which a tree shown at once asks for afterwards: the tree is
    // filled without waiting for them.
    TreeContents tree_rows();
    // Every path's times, as tree_contents reads them, queued.
    void note_times_later(std::function<void(PathTimes)> on_times,
                          std::function<void(const std::string&)> on_error);
    // The times of `paths` (the rows on screen), one each in their order,
    // nothing for a path without; queued.
    void times_of_paths_later(std::vector<SqlValue> paths,
                              std::function<void(std::vector<std::optional<NoteTimes>>)> on_times,
                              std::function<void(const std::string&)> on_error);
    // The rows without their times (tree_rows), queued without waiting: the
    // worker hands the rows, or the error's message, to one of the two on its
    // own thread.
    void tree_contents_later(std::function<void(TreeContents)> on_rows,
                             std::function<void(const std::string&)> on_error);
    // The same, queued, made only when the data version is no longer
    // `since`: nothing (std::nullopt) when the rows read at `since` still hold.
    void tree_contents_if_changed_later(std::uint64_t since,
                                        std::function<void(std::optional<TreeContents>)> on_rows,
                                        std::function<void(const std::string&)> on_error);
    // How many whole reads of the tree were asked for so far, from any thread.
    std::uint64_t whole_reads() const { return whole_reads_->load(); }
    // The data version as of now (TreeContents::data_version): the same
    // number means the stored rows have not changed since.
    std::uint64_t data_version();
    // After a change made here: what the tree shows of each of `paths`, and
    // of the group `group_id` with its rows, read by the tree's own
    // statements narrowed to them.
    ChangedRows changed_rows(const std::vector<SqlValue>& paths,
                             std::optional<std::int64_t> group_id = std::nullopt);
    // After other programs wrote: what they added since the last whole read
    // (which this store's own writes keep up to date), with the rows of
    // `paths` and `group_id` as changed_rows reads them; the whole tree when
    // they changed or took away rows, or when no whole read was made here
    // (then without the times, as tree_rows).
    TreeUpdate tree_update(const std::vector<SqlValue>& paths,
                           std::optional<std::int64_t> group_id = std::nullopt);
    // The same, queued without waiting: the worker hands the update, or the
    // error's message, to one of the two on its own thread.
    void tree_update_later(std::vector<SqlValue> paths, std::optional<std::int64_t> group_id,
                           std::function<void(TreeUpdate)> on_update,
                           std::function<void(const std::string&)> on_error);

    // File-path notes. A path is given as stored (or, for a new one, as text).
    // `find_note` gives the stored note of `file_path`, or nothing when the
    // path has none.
    std::optional<std::string> find_note(const SqlValue& file_path);
    // A path from outside (a picker, the command line, a drop) as it is
    // stored: where the file system gives one file several spellings (on
    // Windows, "/" or "\\" and any case), the stored path of a note that
    // names the same file, the oldest when there are several; otherwise
    // `file_path` itself.
    SqlValue path_as_stored(const std::string& file_path);
    // Looks the path up and updates its note, or inserts a new row when it
    // has none, in one task that holds the write lock throughout: two copies
    // saving a new path at once make one row.
    void save_note(const SqlValue& file_path, const std::string& note_text);
    // The same for each of `file_paths`, all in one task: every path gets
    // the note, or none does.
    void save_note_of_each(const std::vector<SqlValue>& file_paths, const std::string& note_text);
    // The path's notes, memberships, identity and times, together.
    void delete_filepath(const SqlValue& file_path);
    // "Relink…" and --relink: the notes, memberships and identities of
    // `file_path` and of every stored path under it (a folder's, on whole
    // names) move to `new_path`, the part under the folder kept, in one task
    // holding the write lock. Refused, and nothing changes, when a stored path
    // at or under `new_path` (in any spelling of the same file) is not one of
    // those moving, or when `new_path` lies inside `file_path`.
    Relinked relink(const SqlValue& file_path, const std::string& new_path);
    // Whether a relink of `file_path` takes a folder: it was seen as one, or
    // other stored paths lie under it.
    bool relinks_as_folder(const SqlValue& file_path);

    // The identities last seen of `paths`, in their order (nothing for a
    // path never seen).
    std::vector<std::optional<FileIdentity>> identities_of(const std::vector<SqlValue>& paths);
    // The same read, queued without waiting: the answer (never an error: a
    // failed read gives nothing for every path) goes to `on_found` on the
    // worker's thread.
    void identities_later(std::vector<SqlValue> paths,
                          std::function<void(std::vector<std::optional<FileIdentity>>)> on_found);
    // Keeps what was seen of these paths, queued without waiting: a failure
    // (a read-only file) loses only the record, and is not told.
    void remember_identities_later(std::vector<std::pair<SqlValue, FileIdentity>> seen);

    // Groups and memberships. Names are given as stored.
    std::vector<SqlValue> group_names();
    // The new group's id; nothing, and nothing is added, when a group of
    // that name is stored already: two of one name could not be told apart.
    std::optional<std::int64_t> add_group(const std::string& name);
    // The group with that id, with its memberships, together; another group
    // of the same name (a file written so elsewhere) stays.
    void delete_group(std::int64_t group_id);
    // The path leaves its groups and, when `group_name` is given and such a
    // group still exists, joins the first group of that name; all in one task.
    void move_to_group(const SqlValue& file_path, const std::optional<SqlValue>& group_name);
    // The drag write-back: every membership of the path points to the group.
    void set_membership_group(const SqlValue& file_path, const SqlValue& group_name);

    // Current notes.
    std::optional<std::string> find_Current_note(std::int64_t note_id);
    // The new note's id.
    std::int64_t add_Current_note(const std::string& note_text);
    void update_Current_note(std::int64_t note_id, const std::string& note_text);
    void delete_Current_note(std::int64_t note_id);

    // Every stored row, in one read transaction: a copy that runs meanwhile
    // is held up no longer than the read.
    StoredTables stored_tables();

    // Merges `tables` (as stored_tables gives them; ids are the tables' own)
    // in one transaction. Paths are one file as the file system takes them
    // (path_as_stored's rule) and with or without the separators they end
    // in, and a file keeps one note: a path that has no note here is added
    // with its first note and its memberships, without those separators; a
    // note the file holds already (stored or given before) is skipped,
    // another one left out and the path reported. Groups are matched by name
    // with the groups stored before the merge; others are added when they
    // bring a membership or hold none. A Current note is added unless one
    // with the same text is stored or given before.
    MergeReport merge_tables(const StoredTables& tables);
    // The same, queued without waiting: `read_tables` gives the tables on
    // the worker's thread (what it throws fails the merge), and the report,
    // or the error's message, goes to one of the two on that thread.
    void merge_tables_later(std::function<StoredTables()> read_tables,
                            std::function<void(MergeReport)> on_report,
                            std::function<void(const std::string&)> on_error);

    // Frees `held` on the database thread, between two requests, then runs
    // `then` there: a large tree let go of there neither holds up the GUI
    // thread nor competes with a read for the allocator.
    void free_later(std::shared_ptr<void> held, std::function<void()> then);

    // Hands the connection's cached pages back to the system, queued behind
    // the requests before it (the caller never waits).
    void release_memory();

    // True while the request being run waits for another program that holds
    // the file's lock; asked from any thread, without waiting.
    bool waiting_for_lock() const;
    // The message of a request that failed because that wait outlasted the
    // busy timeout: trying again later may succeed.
    static bool is_lock_timeout(const std::string& message);

  private:
    DbWorker& worker_;
    // Shared with the reads still queued, which may run after the store has
    // gone (the worker finishes its queue when it stops).
    std::shared_ptr<std::atomic<std::uint64_t>> whole_reads_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace pathwick
