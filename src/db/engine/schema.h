#pragma once

namespace pathwick {

class DbWorker;

class Cursor;

// Creates the four tables and the three indexes of the tree refresh if they
// are missing, and the program's own `note_times`; each statement is its own
// request. Raises DbError when the database cannot be used.
void setup_database(DbWorker& worker);

// The time of the request as the notes' times are written: UTC, to the
// millisecond ("2027-01-03T21:30:05.123Z"). An SQL expression.
inline constexpr const char* kNowUtc = "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')";

// Whether `note_times` is there: a database only read (another user's, a
// read-only file) may have been made before it.
bool has_note_times(Cursor& cursor);
// The same for `file_identity`.
bool has_file_identity(Cursor& cursor);
// Gives each stored path that has no times yet its times, both now, marked
// as first seen: the note was made before its times were kept.
void record_unseen_notes(Cursor& cursor);

}  // namespace pathwick
