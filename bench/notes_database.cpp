/*
 * Generates a repeatable set of groups, notes and memberships and writes it through SQLite in one
 * transaction. fill_database inserts the groups first, then the notes with their memberships, then
 * the current notes, and any SQLite error on the way becomes an exception that ends in a rollback.
 * expected_tree_rows works out the row count without reading the database, so it must change
 * together with the insert functions.
 */
#include "notes_database.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace pathwick::bench {
namespace {

constexpr int kCurrentNotes = 6;
// Every tenth note is in no group.
constexpr int kUngroupedEvery = 10;

// A fixed linear congruential sequence: the same rows on every run and every
// standard library, unlike the <random> distributions.
class Sequence {
  public:
    // Returns 0 to bound - 1, so bound must not be zero. The unsigned arithmetic wraps modulo
    // 2^64, and the shift keeps the top 31 bits because the low bits of such a sequence repeat
    // after short periods.
    std::uint32_t next(std::uint32_t bound) {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

  private:
    std::uint64_t state_ = 0x5eed;
};

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT has SQLite copy the text, so callers may pass temporaries such as
        // group_name(group).
        if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            fail();
        }
    }
    void bind(int index, std::int64_t number) {
        if (sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) fail();
    }
    // For statements that return no rows. The reset allows another run but keeps the old bindings,
    // so callers bind each parameter again.
    void run() {
        if (sqlite3_step(stmt_) != SQLITE_DONE) fail();
        sqlite3_reset(stmt_);
    }

  private:
    [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

std::string padded(int number, int width) {
    std::string text = std::to_string(number);
    // The size check keeps the unsigned subtraction from wrapping: 7 at width 3 gives "007", while
    // 1234 stays whole.
    return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0,
                       '0') +
           text;
}

std::string group_name(int group) {
    static constexpr std::array<const char*, 6> kKinds = {"Project",  "Client", "Archive",
                                                          "Research", "Taxes",  "Photos"};
    return std::string(kKinds[group % kKinds.size()]) + " " + padded(group, 3);
}

// Mostly files under a handful of top folders, one in eight a folder itself.
std::string note_path(int note, Sequence& sequence) {
    static constexpr std::array<const char*, 5> kAreas = {"Documents", "Projects", "Downloads",
                                                          "Pictures", "src"};
    static constexpr std::array<const char*, 6> kExtensions = {".pdf", ".txt", ".docx",
                                                               ".png", ".cpp", ".xlsx"};
    // The note's number keeps paths distinct whatever is drawn: note 16 ends in item-000016, while
    // note 17 also gets an extension.
    std::string path = std::string(kAbsentHome) + "/" + kAreas[sequence.next(kAreas.size())] +
                       "/area-" + padded(static_cast<int>(sequence.next(40)), 2) + "/item-" +
                       padded(note, 6);
    if (note % 8 != 0) path += kExtensions[sequence.next(kExtensions.size())];
    return path;
}

std::string note_text(int note, Sequence& sequence) {
    static constexpr std::array<const char*, 5> kTexts = {
        "Check the totals before the review", "Draft sent, waiting for comments",
        "Keep until the contract ends",       "Source of the figures in chapter",
        "Compare with last year's copy",
    };
    return std::string(kTexts[sequence.next(kTexts.size())]) + " (#" + std::to_string(note) + ")";
}

void insert_groups(sqlite3* db, int groups) {
    Statement insert(db, "INSERT INTO groups (id, name) VALUES (?, ?)");
    for (int group = 1; group <= groups; ++group) {
        insert.bind(1, std::int64_t{group});
        insert.bind(2, group_name(group));
        insert.run();
    }
}

void insert_notes(sqlite3* db, DatabaseShape shape) {
    Statement note(db, "INSERT INTO notes (note_text, file_path) VALUES (?, ?)");
    Statement member(db, "INSERT INTO file_groups (file_path, group_id) VALUES (?, ?)");
    Sequence sequence;
    for (int i = 1; i <= shape.notes; ++i) {
        // Kept for both tables: a second note_path call would draw new values and give another
        // path.
        const std::string path = note_path(i, sequence);
        note.bind(1, note_text(i, sequence));
        note.bind(2, path);
        note.run();
        if (i % kUngroupedEvery == 0) continue;
        member.bind(1, path);
        // Shifts a draw of 0 to groups - 1 onto the ids 1 to groups that insert_groups wrote;
        // groups must be at least 1 here.
        member.bind(2, std::int64_t{1 + sequence.next(static_cast<std::uint32_t>(shape.groups))});
        member.run();
    }
}

void insert_current_notes(sqlite3* db) {
    Statement insert(db, "INSERT INTO Current_notes (note_text) VALUES (?)");
    for (int i = 1; i <= kCurrentNotes; ++i) {
        insert.bind(1, "Call back about the invoice, item " + std::to_string(i));
        insert.run();
    }
}

}  // namespace

void fill_database(sqlite3* db, DatabaseShape shape) {
    exec(db, "BEGIN");
    try {
        insert_groups(db, shape.groups);
        insert_notes(db, shape);
        insert_current_notes(db);
        exec(db, "COMMIT");
    } catch (...) {
        // Called directly, not through exec, so that a failing rollback cannot replace the
        // exception being rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

int expected_tree_rows(DatabaseShape shape) {
    // The two extra sections are Ungrouped and Current Notes. A note has at most one membership
    // and so makes one row: 1000 notes in 20 groups give 22 + 1000 + 6 = 1028.
    const int sections = shape.groups + 2;
    return sections + shape.notes + kCurrentNotes;
}

}  // namespace pathwick::bench
