#pragma once

#include <cstdint>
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

    // The tree's sections and rows.
    std::vector<Group> groups();
    std::vector<FileNote> group_rows(const SqlValue& group_id);
    std::vector<FileNote> ungrouped_rows();
    std::vector<CurrentNote> current_notes();

    // File-path notes. `find_note` gives the stored note of `file_path`, or
    // nothing when the path has none.
    std::optional<std::string> find_note(const std::string& file_path);
    // Updates the note when `exists`, inserts a new row otherwise.
    void save_note(const std::string& file_path, const std::string& note_text, bool exists);
    void delete_notes(const std::string& file_path);

    // Groups and memberships.
    std::vector<std::string> group_names();
    bool group_exists(const std::string& name);
    void add_group(const std::string& name);
    void delete_group_memberships(const std::string& group_name);
    void delete_group(const std::string& name);
    void delete_memberships(const std::string& file_path);
    void add_membership(const std::string& file_path, const std::string& group_name);
    // The drag write-back: every membership of the path points to the group.
    void set_membership_group(const std::string& file_path, const std::string& group_name);

    // Current notes.
    std::optional<std::string> find_Current_note(std::int64_t note_id);
    void add_Current_note(const std::string& note_text);
    void update_Current_note(std::int64_t note_id, const std::string& note_text);
    void delete_Current_note(std::int64_t note_id);

    // Hands the connection's cached pages back to the system.
    void release_memory();

  private:
    DbWorker& worker_;
};

}  // namespace pathwick
