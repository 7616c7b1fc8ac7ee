#include "db/note_store.h"

#include "db/db_worker.h"

namespace pathwick {
namespace {

std::vector<FileNote> file_notes(const std::vector<SqlRow>& rows) {
    std::vector<FileNote> notes;
    notes.reserve(rows.size());
    for (const SqlRow& row : rows) notes.push_back({as_text(row[0]), as_text(row[1])});
    return notes;
}

std::optional<std::string> first_text(const std::optional<SqlRow>& row) {
    if (!row) return std::nullopt;
    return as_text(row->at(0));
}

}  // namespace

std::vector<Group> NoteStore::groups() {
    return worker_.execute_db_operation([](Cursor& cursor) {
        std::vector<Group> groups;
        for (SqlRow& row : cursor.fetch_all("SELECT id, name FROM groups")) {
            groups.push_back({std::move(row[0]), as_text(row[1])});
        }
        return groups;
    });
}

std::vector<FileNote> NoteStore::group_rows(const SqlValue& group_id) {
    return worker_.execute_db_operation([group_id](Cursor& cursor) {
        return file_notes(cursor.fetch_all(
            "SELECT DISTINCT n.file_path, n.note_text FROM notes n JOIN file_groups fg ON "
            "n.file_path = fg.file_path WHERE fg.group_id = ?",
            {group_id}));
    });
}

std::vector<FileNote> NoteStore::ungrouped_rows() {
    return worker_.execute_db_operation([](Cursor& cursor) {
        return file_notes(cursor.fetch_all(
            "SELECT DISTINCT file_path, note_text FROM notes WHERE file_path NOT IN (SELECT "
            "file_path FROM file_groups)"));
    });
}

std::vector<CurrentNote> NoteStore::current_notes() {
    return worker_.execute_db_operation([](Cursor& cursor) {
        std::vector<CurrentNote> notes;
        for (const SqlRow& row : cursor.fetch_all("SELECT id, note_text FROM Current_notes")) {
            notes.push_back({as_int(row[0]), as_text(row[1])});
        }
        return notes;
    });
}

std::optional<std::string> NoteStore::find_note(const std::string& file_path) {
    return worker_.execute_db_operation([file_path](Cursor& cursor) {
        return first_text(
            cursor.fetch_one("SELECT note_text FROM notes WHERE file_path = ?", {file_path}));
    });
}

void NoteStore::save_note(const std::string& file_path, const std::string& note_text, bool exists) {
    worker_.execute_db_operation([file_path, note_text, exists](Cursor& cursor) {
        if (exists) {
            cursor.execute("UPDATE notes SET note_text = ? WHERE file_path = ?",
                           {note_text, file_path});
        } else {
            cursor.execute("INSERT INTO notes (note_text, file_path) VALUES (?, ?)",
                           {note_text, file_path});
        }
    });
}

void NoteStore::delete_notes(const std::string& file_path) {
    worker_.execute_db_operation([file_path](Cursor& cursor) {
        cursor.execute("DELETE FROM notes WHERE file_path = ?", {file_path});
    });
}

std::vector<std::string> NoteStore::group_names() {
    return worker_.execute_db_operation([](Cursor& cursor) {
        std::vector<std::string> names;
        for (const SqlRow& row : cursor.fetch_all("SELECT name FROM groups")) {
            names.push_back(as_text(row[0]));
        }
        return names;
    });
}

bool NoteStore::group_exists(const std::string& name) {
    return worker_.execute_db_operation([name](Cursor& cursor) {
        return cursor.fetch_one("SELECT id FROM groups WHERE name = ?", {name}).has_value();
    });
}

void NoteStore::add_group(const std::string& name) {
    worker_.execute_db_operation(
        [name](Cursor& cursor) { cursor.execute("INSERT INTO groups (name) VALUES (?)", {name}); });
}

void NoteStore::delete_group_memberships(const std::string& group_name) {
    worker_.execute_db_operation([group_name](Cursor& cursor) {
        cursor.execute(
            "DELETE FROM file_groups WHERE group_id IN (SELECT id FROM groups WHERE name = ?)",
            {group_name});
    });
}

void NoteStore::delete_group(const std::string& name) {
    worker_.execute_db_operation(
        [name](Cursor& cursor) { cursor.execute("DELETE FROM groups WHERE name = ?", {name}); });
}

void NoteStore::delete_memberships(const std::string& file_path) {
    worker_.execute_db_operation([file_path](Cursor& cursor) {
        cursor.execute("DELETE FROM file_groups WHERE file_path = ?", {file_path});
    });
}

void NoteStore::add_membership(const std::string& file_path, const std::string& group_name) {
    worker_.execute_db_operation([file_path, group_name](Cursor& cursor) {
        cursor.execute(
            "INSERT INTO file_groups (file_path, group_id) VALUES (?, (SELECT id FROM groups "
            "WHERE name = ?))",
            {file_path, group_name});
    });
}

void NoteStore::set_membership_group(const std::string& file_path, const std::string& group_name) {
    worker_.execute_db_operation([file_path, group_name](Cursor& cursor) {
        cursor.execute(
            "UPDATE file_groups SET group_id = (SELECT id FROM groups WHERE name = ?) WHERE "
            "file_path = ?",
            {group_name, file_path});
    });
}

std::optional<std::string> NoteStore::find_Current_note(std::int64_t note_id) {
    return worker_.execute_db_operation([note_id](Cursor& cursor) {
        return first_text(
            cursor.fetch_one("SELECT note_text FROM Current_notes WHERE id = ?", {note_id}));
    });
}

void NoteStore::add_Current_note(const std::string& note_text) {
    worker_.execute_db_operation([note_text](Cursor& cursor) {
        cursor.execute("INSERT INTO Current_notes (note_text) VALUES (?)", {note_text});
    });
}

void NoteStore::update_Current_note(std::int64_t note_id, const std::string& note_text) {
    worker_.execute_db_operation([note_id, note_text](Cursor& cursor) {
        cursor.execute("UPDATE Current_notes SET note_text = ? WHERE id = ?", {note_text, note_id});
    });
}

void NoteStore::delete_Current_note(std::int64_t note_id) {
    worker_.execute_db_operation([note_id](Cursor& cursor) {
        cursor.execute("DELETE FROM Current_notes WHERE id = ?", {note_id});
    });
}

void NoteStore::release_memory() {
    worker_.execute_db_operation([](Cursor& cursor) { cursor.connection().release_memory(); });
}

}  // namespace pathwick
