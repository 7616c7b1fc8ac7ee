#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/note_store.h"
#include "db/sync_tables.h"

namespace pathwick {

class DbWorker;

// The database file as the layers above see it: a store of requests over one
// connection that a worker thread of its own owns. How the connection and the
// worker are made is this layer's business.
class Database {
  public:
    // Starts the worker, which opens (or creates, private) the file at `path`.
    explicit Database(std::string path);
    // Closes, after the requests queued so far, if nobody did.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates the tables and indexes that are missing. Raises DbError when
    // the file cannot be used.
    void create_schema();
    // Whether the connection can only read (see DbWorker::read_only).
    bool read_only();
    const std::string& path() const;
    NoteStore& store() { return *store_; }
    SyncStore& sync_store() { return *sync_store_; }

    // A consistent copy of the whole database in a new file at `path`, made
    // readable by its owner only (VACUUM INTO). Raises DbError.
    void copy_to(const std::string& path);

    // What a restore put in place, table by table.
    struct RestoredCounts {
        std::int64_t notes = 0;
        std::int64_t groups = 0;
        std::int64_t memberships = 0;
        std::int64_t current_notes = 0;
    };
    // Replaces every note, group, membership and Current note with those of
    // the database file at `source`, after a copy of the database as it was
    // has been made at `keep_current_as` (as copy_to does). One request on
    // this connection: `source` is checked first (a whole SQLite database
    // with this program's four tables and their columns) and nothing is made
    // or changed when it fails that; the replacement is one transaction.
    // Raises DbError, whose message says what is wrong with `source`.
    RestoredCounts restore_from(const std::string& source, const std::string& keep_current_as);

    // Lets the queued requests finish, then closes the connection; later
    // requests fail.
    void close();

  private:
    std::unique_ptr<DbWorker> worker_;
    std::unique_ptr<NoteStore> store_;
    std::unique_ptr<SyncStore> sync_store_;
};

}  // namespace pathwick
