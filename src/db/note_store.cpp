#include "db/note_store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "db/engine/db_worker.h"
#include "db/engine/path_collation.h"
#include "db/engine/schema.h"
#include "db/engine/table_marks.h"

namespace pathwick {
namespace {

// A number read from the database; a value that is none says where it was.
std::int64_t stored_number(const SqlValue& value, const char* table, const char* column) {
    try {
        return as_int(value);
    } catch (const DbError& error) {
        throw DbError(std::string("table ") + table + ", column " + column + ": " + error.what());
    }
}

std::optional<std::string> first_text(const std::optional<SqlRow>& row) {
    if (!row) return std::nullopt;
    return as_text(row->at(0));
}

}  // namespace

namespace {

// Every group's rows in one statement, each group's DISTINCT and in the order
// the per-group statement gave them before the indexes existed: by
// membership, then (for the rare path with several notes) by note text.
constexpr char kGroupRows[] =
    "SELECT g.id, n.file_path, n.note_text, min(fg.id) FROM groups g JOIN file_groups fg ON "
    "fg.group_id = g.id JOIN notes n ON n.file_path = fg.file_path %WHERE% GROUP BY g.id, "
    "n.file_path, n.note_text ORDER BY g.id, min(fg.id), n.note_text, min(n.id)";
// DISTINCT in the order of the notes' first appearance.
constexpr char kUngroupedRows[] =
    "SELECT file_path, note_text, min(id) FROM notes WHERE file_path NOT IN (SELECT file_path "
    "FROM file_groups) %AND% GROUP BY file_path, note_text ORDER BY min(id)";

// The whole tree's statement, or the same narrowed to some rows: a change
// reads its rows exactly as a full read would.
std::string narrowed(std::string_view sql, std::string_view placeholder, std::string_view filter) {
    std::string text(sql);
    text.replace(text.find(placeholder), placeholder.size(), filter);
    return text;
}

bool null_membership(Cursor& cursor) {
    return cursor.fetch_one("SELECT 1 FROM file_groups WHERE file_path IS NULL LIMIT 1")
        .has_value();
}

std::uint64_t current_data_version(Cursor& cursor) {
    // The version is brought up to date when a read begins.
    cursor.fetch_one("SELECT 1 FROM groups LIMIT 1");
    return cursor.connection().data_version();
}

// Which of `contents.groups` each group id is.
std::unordered_map<std::int64_t, std::size_t> sections_by_group_id(const TreeContents& contents) {
    std::unordered_map<std::int64_t, std::size_t> section_of_group;
    for (std::size_t i = 0; i < contents.groups.size(); ++i)
        section_of_group.emplace(as_int(contents.groups[i].group.id), i);
    return section_of_group;
}

// The tree's rows as the statements above give them, read instead by one
// scan of `notes` and one of `file_groups` and joined here: the statements'
// GROUP BY and ORDER BY sort the whole tables through temporary B-trees,
// which costs several times the scans. The join keeps their meaning exactly:
// a path matches a membership by `=` (NULL matches nothing, text never a
// BLOB), NOT IN meets a NULL membership, GROUP BY tells NULL from ''.
class TreeJoin {
  public:
    // False when a path or note holds a number, which these columns never
    // store but another program's schema might: the statements then decide.
    // Each row scanned is counted in `marks` too.
    bool read(Cursor& cursor, TreeContents& contents, TreeMarks& marks) {
        notes_mark_ = &marks[kNotesMark].emplace();
        memberships_mark_ = &marks[kMembershipsMark].emplace();
        if (!scan_notes(cursor)) return false;
        index_paths();
        const auto section_of_group = sections_by_group_id(contents);
        placements_.resize(contents.groups.size());
        if (!scan_memberships(cursor, contents, section_of_group)) return false;
        emit_rows(contents);
        return true;
    }

  private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // A note's path and text, kept next to each other in the rows' texts.
    struct Note {
        std::int64_t id;
        std::uint64_t path_hash;  // bytes_hash of the path
        const char* bytes;
        std::uint32_t kept_at;  // RowTexts' place of the bytes
        std::uint32_t path_size;
        std::uint32_t text_size;
        std::uint8_t path_type;
        std::uint8_t text_type;

        std::string_view path() const { return {bytes, path_size}; }
        std::string_view text() const { return {bytes + path_size, text_size}; }
    };
    // A value as `=` and GROUP BY compare it: its storage class (as
    // SqlValue's alternative) and its bytes.
    // A value as `=` and GROUP BY compare it: its storage class (as
    // SqlValue's alternative) and its bytes, with the bytes' hash (bytes_hash,
    // made once for the row's mark and for finding it here).
    struct Key {
        std::size_t type;
        std::string_view bytes;
        std::uint64_t hash = 0;
        bool operator==(const Key& other) const {
            return type == other.type && bytes == other.bytes;
        }
    };
    static std::size_t slot_hash(const Key& key) {
        std::uint64_t value = key.hash ^ (key.type * 0x9e3779b97f4a7c15ULL);
        value ^= value >> 31;
        value *= 0xbf58476d1ce4e5b9ULL;
        return static_cast<std::size_t>(value ^ (value >> 29));
    }
    // The paths by their stored value: one open-addressed table of path
    // numbers, so that indexing a million paths allocates no node for each.
    class PathTable {
      public:
        struct Slot {
            std::uint32_t path = kNone;
            std::uint32_t tag = 0;  // the hash's high bits, compared before the key
        };
        void reserve(std::size_t paths) {
            std::size_t size = 16;
            while (size < paths * 2) size *= 2;
            slots_.assign(size, Slot{});
            mask_ = size - 1;
        }
        // Where `key` is, or the empty slot where it would go.
        template <typename KeyOfPath>
        Slot& find(const Key& key, KeyOfPath key_of_path) {
            const std::size_t hash = slot_hash(key);
            const auto tag = static_cast<std::uint32_t>(hash >> 32);
            for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
                Slot& slot = slots_[i];
                if (slot.path == kNone) {
                    slot.tag = tag;
                    return slot;
                }
                if (slot.tag == tag && key_of_path(slot.path) == key) return slot;
            }
        }

      private:
        std::vector<Slot> slots_;
        std::size_t mask_ = 0;
    };

    // A path's rows and groups, without an allocation of its own: its first
    // distinct note here, the others chained through next_note_ (a path
    // rarely has two); its first group here, any others (rarer still) in
    // placed_again_.
    struct Path {
        std::uint32_t first_note = kNone;
        std::uint32_t first_section = kNone;
        bool grouped = false;
    };
    // A path shown in a group, at its first membership there.
    struct Placement {
        std::size_t path;
        std::int64_t place;
    };

    static constexpr std::size_t kNull = 0;
    static constexpr std::size_t kInteger = 1;
    static constexpr std::size_t kReal = 2;
    static constexpr std::size_t kText = 3;
    static constexpr std::size_t kBlob = 4;

    static bool plain(std::size_t type) { return type != kInteger && type != kReal; }
    static Key path_key(const Note& note) { return {note.path_type, note.path(), note.path_hash}; }
    static Key text_key(const Note& note) { return {note.text_type, note.text()}; }
    // ORDER BY note_text: NULL first, then text, then BLOBs, bytes in order.
    static bool note_before(const Note& a, const Note& b) {
        const Key left = text_key(a);
        const Key right = text_key(b);
        if (left.type != right.type) return left.type < right.type;
        return left.bytes < right.bytes;
    }

    bool scan_notes(Cursor& cursor) {
        const auto count = cursor.fetch_one("SELECT count(*) FROM notes");
        notes_.reserve(static_cast<std::size_t>(as_int(count->at(0))));
        bool all_plain = true;
        cursor.for_each_row("SELECT id, file_path, note_text FROM notes", [&](const RowView& row) {
            const auto [path_type, path] = row.typed(1);
            const auto [text_type, text] = row.typed(2);
            if (!plain(path_type) || !plain(text_type)) {
                all_plain = false;
                return;
            }
            if (path.size() > UINT32_MAX || text.size() > UINT32_MAX) {
                all_plain = false;
                return;
            }
            const std::int64_t id = row.integer(0);
            const std::uint64_t path_hashed = bytes_hash(path);
            const RowTexts::Kept kept = texts_->keep(path, text);
            notes_.push_back({id, path_hashed, kept.at, kept.place,
                              static_cast<std::uint32_t>(path.size()),
                              static_cast<std::uint32_t>(text.size()),
                              static_cast<std::uint8_t>(path_type),
                              static_cast<std::uint8_t>(text_type)});
            RowHash hash;
            hash.add_number(id);
            hash.add_hashed(path_type, path_hashed);
            hash.add(text_type, text);
            notes_mark_->add(id, hash.value());
        });
        return all_plain;
    }

    // A path's key: that of its first note's stored path.
    auto key_of_path() const {
        return [this](std::uint32_t path) { return path_key(notes_[paths_[path].first_note]); };
    }

    void index_paths() {
        first_of_pair_.assign(notes_.size(), false);
        next_note_.assign(notes_.size(), kNone);
        path_of_.resize(notes_.size());
        by_path_.reserve(notes_.size());
        paths_.reserve(notes_.size());
        for (std::size_t i = 0; i < notes_.size(); ++i) {
            PathTable::Slot& slot = by_path_.find(path_key(notes_[i]), key_of_path());
            if (slot.path == kNone) {
                slot.path = static_cast<std::uint32_t>(paths_.size());
                paths_.emplace_back();
            }
            path_of_[i] = slot.path;
            Path& path = paths_[slot.path];
            const auto note = static_cast<std::uint32_t>(i);
            if (path.first_note == kNone) {
                path.first_note = note;
                first_of_pair_[i] = true;
                continue;
            }
            const Key text = text_key(notes_[i]);
            std::uint32_t last = path.first_note;
            bool repeated = text_key(notes_[last]) == text;
            while (!repeated && next_note_[last] != kNone) {
                last = next_note_[last];
                repeated = text_key(notes_[last]) == text;
            }
            if (!repeated) {
                next_note_[last] = note;
                first_of_pair_[i] = true;
            }
        }
    }

    bool scan_memberships(Cursor& cursor, TreeContents& contents,
                          const std::unordered_map<std::int64_t, std::size_t>& section_of_group) {
        bool all_plain = true;
        cursor.for_each_row(
            "SELECT id, file_path, group_id FROM file_groups", [&](const RowView& row) {
                ++memberships_;
                const auto [type, path_bytes] = row.typed(1);
                const std::size_t group_type = row.type(2);
                const std::uint64_t path_hashed = bytes_hash(path_bytes);
                RowHash hash;
                hash.add_number(row.integer(0));
                hash.add_hashed(type, path_hashed);
                if (group_type == kInteger) {
                    hash.add_number(row.integer(2));
                } else {
                    hash.add(group_type, row.bytes(2));
                }
                memberships_mark_->add(row.integer(0), hash.value());
                if (type == kNull) {
                    contents.null_membership = true;
                    return;
                }
                if (type != kText && type != kBlob) {
                    all_plain = false;
                    return;
                }
                const PathTable::Slot& found =
                    by_path_.find({type, path_bytes, path_hashed}, key_of_path());
                if (found.path == kNone) return;
                Path& path = paths_[found.path];
                path.grouped = true;
                if (group_type != kInteger) return;
                const auto section = section_of_group.find(row.integer(2));
                if (section == section_of_group.end()) return;
                // Ids come in order: the first membership in a group places the path.
                const auto in_section = static_cast<std::uint32_t>(section->second);
                if (path.first_section == kNone) {
                    path.first_section = in_section;
                } else if (path.first_section == in_section ||
                           !placed_again_.insert((std::uint64_t{in_section} << 32) | found.path)
                                .second) {
                    return;
                }
                placements_[section->second].push_back({found.path, row.integer(0)});
            });
        return all_plain;
    }

    // A row of the tree: its note's bytes as the scan kept them.
    void add_row(FileNoteList& rows, std::size_t note, std::int64_t place) const {
        const Note& row = notes_[note];
        rows.push_back_kept(row.path_type, row.kept_at, row.path_size, row.text_size, place);
    }

    void emit_rows(TreeContents& contents) {
        for (std::size_t section = 0; section < placements_.size(); ++section) {
            FileNoteList& rows = contents.groups[section].rows;
            rows = FileNoteList(texts_);
            rows.reserve(placements_[section].size());
            std::vector<std::uint32_t> sorted;
            for (const Placement& placement : placements_[section]) {
                const Path& path = paths_[placement.path];
                if (next_note_[path.first_note] == kNone) {
                    add_row(rows, path.first_note, placement.place);
                    continue;
                }
                sorted.clear();
                for (std::uint32_t note = path.first_note; note != kNone; note = next_note_[note])
                    sorted.push_back(note);
                std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
                    return note_before(notes_[a], notes_[b]);
                });
                for (std::uint32_t note : sorted) add_row(rows, note, placement.place);
            }
        }
        contents.ungrouped = FileNoteList(texts_);
        if (contents.null_membership) return;
        for (std::size_t i = 0; i < notes_.size(); ++i) {
            if (!first_of_pair_[i] || paths_[path_of_[i]].grouped) continue;
            // NULL NOT IN (...) holds only while there are no memberships.
            if (notes_[i].path_type == kNull && memberships_ > 0) continue;
            add_row(contents.ungrouped, i, notes_[i].id);
        }
        // Grown row by row: what it holds, no more, for as long as it is shown.
        contents.ungrouped.shrink_to_fit();
    }

    std::shared_ptr<RowTexts> texts_ = std::make_shared<RowTexts>();
    std::vector<Note> notes_;
    std::vector<std::uint32_t> next_note_;            // a path's next distinct note
    std::unordered_set<std::uint64_t> placed_again_;  // group section << 32 | path
    std::vector<Path> paths_;
    std::vector<std::size_t> path_of_;
    std::vector<bool> first_of_pair_;
    std::vector<std::vector<Placement>> placements_;  // per group section
    PathTable by_path_;
    std::size_t memberships_ = 0;
    TableMark* notes_mark_ = nullptr;
    TableMark* memberships_mark_ = nullptr;
};

void read_rows_by_statements(Cursor& cursor, TreeContents& contents) {
    const auto section_of_group = sections_by_group_id(contents);
    cursor.for_each_row(narrowed(kGroupRows, "%WHERE%", ""), [&](const RowView& row) {
        contents.groups[section_of_group.at(row.integer(0))].rows.push_back(
            {row.value(1), row.text(2), row.integer(3)});
    });
    cursor.for_each_row(narrowed(kUngroupedRows, "%AND%", ""), [&](const RowView& row) {
        contents.ungrouped.push_back({row.value(0), row.text(1), row.integer(2)});
    });
    contents.null_membership = null_membership(cursor);
}

NoteTimes times_of(const RowView& row, int first) {
    return {row.integer(first), row.integer(first + 1), row.integer(first + 2) != 0};
}

// The stored times (UTC text) as milliseconds since 1970; a text that is no
// time reads as 0.
constexpr char kTimesColumns[] =
    "CAST(coalesce(round((julianday(created) - 2440587.5) * 86400000), 0) AS INTEGER), "
    "CAST(coalesce(round((julianday(changed) - 2440587.5) * 86400000), 0) AS INTEGER), "
    "first_seen";

// One path's times as the engine reads them (times_of), prepared once for
// many paths; nothing when the database keeps no times.
std::unique_ptr<PreparedStatement> times_of_path_statement(Cursor& cursor) {
    if (!has_note_times(cursor)) return nullptr;
    return cursor.prepare_statement(std::string("SELECT ") + kTimesColumns +
                                    " FROM note_times WHERE file_path IS ?");
}

// Milliseconds since 1970 of a time as this program stores it (kNowUtc:
// "2027-01-03T21:30:05.123Z"), read without the engine's date functions,
// which cost more than the rest of a row; nothing for any other text.
std::optional<std::int64_t> stored_utc_ms(std::string_view text) {
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    const auto number = [text](std::size_t at, std::size_t digits) {
        std::int64_t value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const std::int64_t year = number(0, 4);
    const std::int64_t month = number(5, 2);
    const std::int64_t day = number(8, 2);
    const std::int64_t hour = number(11, 2);
    const std::int64_t minute = number(14, 2);
    const std::int64_t second = number(17, 2);
    constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    // Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    const std::int64_t era = y / 400;
    const std::int64_t of_era = y - era * 400;
    const std::int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t days =
        era * 146097 + of_era * 365 + of_era / 4 - of_era / 100 + of_year - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + number(20, 3);
}

PathTimes read_note_times(Cursor& cursor) {
    PathTimes times;
    if (!has_note_times(cursor)) return times;
    times.reserve(static_cast<std::size_t>(
        as_int(cursor.fetch_one("SELECT count(*) FROM note_times")->at(0))));
    // A time in another shape is read as the engine reads it.
    std::unique_ptr<PreparedStatement> by_engine;
    const auto ms_of = [&](const RowView& row, int column) {
        if (row.type(column) == 3) {
            if (const auto ms = stored_utc_ms(row.bytes(column))) return *ms;
        }
        if (!by_engine) {
            by_engine = cursor.prepare_statement(
                "SELECT CAST(coalesce(round((julianday(?) - 2440587.5) * 86400000), 0) AS "
                "INTEGER)");
        }
        std::int64_t ms = 0;
        by_engine->for_each_row({row.value(column)},
                                [&ms](const RowView& answer) { ms = answer.integer(0); });
        return ms;
    };
    cursor.for_each_row(
        "SELECT file_path, created, changed, first_seen FROM note_times", [&](const RowView& row) {
            times.emplace_back(path_hash(row.bytes(0), row.type(0)),
                               NoteTimes{ms_of(row, 1), ms_of(row, 2), row.integer(3) != 0});
        });
    // Ordered here, off the GUI thread, for the tree's binary search.
    std::stable_sort(times.begin(), times.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return times;
}

// The rows of the whole tree; with their paths' times when `with_times`.
TreeContents read_tree_contents(Cursor& cursor, bool with_times) {
    TreeContents contents;
    TreeMarks marks(kMarkedTableCount);
    TableMark& groups_seen = marks[kGroupsMark].emplace();
    cursor.for_each_row("SELECT id, name FROM groups", [&](const RowView& row) {
        SqlValue id = row.value(0);
        groups_seen.add(stored_number(id, "groups", "id"), row_hash(row, 2));
        contents.groups.push_back({{std::move(id), row.value(1)}, {}});
    });
    const std::vector<TreeContents::GroupSection> no_rows = contents.groups;
    bool marked = true;
    if (!TreeJoin().read(cursor, contents, marks)) {
        contents.groups = no_rows;
        contents.ungrouped = FileNoteList();
        contents.null_membership = false;
        read_rows_by_statements(cursor, contents);
        marked = false;
    }
    TableMark& current_seen = marks[kCurrentNotesMark].emplace();
    cursor.for_each_row("SELECT id, note_text FROM Current_notes", [&](const RowView& row) {
        const std::int64_t id = stored_number(row.value(0), "Current_notes", "id");
        current_seen.add(id, row_hash(row, 2));
        contents.current_notes.push_back({id, row.text(1)});
    });
    if (with_times) {
        contents.note_times = read_note_times(cursor);
        contents.times_read = true;
    }
    // What later reads compare with to find what other programs changed.
    keep_marks(cursor, marked ? marks : TreeMarks(kMarkedTableCount));
    contents.data_version = cursor.connection().data_version();
    return contents;
}

TreeContents read_tree_rows(Cursor& cursor) {
    return read_tree_contents(cursor, false);
}

}  // namespace

TreeContents NoteStore::tree_contents() {
    ++*whole_reads_;
    return worker_.execute_db_operation(
        [](Cursor& cursor) { return read_tree_contents(cursor, true); });
}

TreeContents NoteStore::tree_rows() {
    ++*whole_reads_;
    return worker_.execute_db_operation(read_tree_rows);
}

void NoteStore::times_of_paths_later(
    std::vector<SqlValue> paths,
    std::function<void(std::vector<std::optional<NoteTimes>>)> on_times,
    std::function<void(const std::string&)> on_error) {
    worker_.post_db_operation(
        [paths = std::move(paths)](Cursor& cursor) {
            std::vector<std::optional<NoteTimes>> times(paths.size());
            const auto times_of_path = times_of_path_statement(cursor);
            if (!times_of_path) return times;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                times_of_path->for_each_row(
                    {paths[i]}, [&](const RowView& row) { times[i] = times_of(row, 0); });
            }
            return times;
        },
        std::move(on_times), std::move(on_error));
}

void NoteStore::note_times_later(std::function<void(PathTimes)> on_times,
                                 std::function<void(const std::string&)> on_error) {
    worker_.post_db_operation(read_note_times, std::move(on_times), std::move(on_error));
}

void NoteStore::tree_contents_later(std::function<void(TreeContents)> on_rows,
                                    std::function<void(const std::string&)> on_error) {
    ++*whole_reads_;
    worker_.post_db_operation(read_tree_rows, std::move(on_rows), std::move(on_error));
}

void NoteStore::tree_contents_if_changed_later(
    std::uint64_t since, std::function<void(std::optional<TreeContents>)> on_rows,
    std::function<void(const std::string&)> on_error) {
    worker_.post_db_operation(
        [reads = whole_reads_, since](Cursor& cursor) -> std::optional<TreeContents> {
            if (current_data_version(cursor) == since) return std::nullopt;
            ++*reads;
            return read_tree_rows(cursor);
        },
        std::move(on_rows), std::move(on_error));
}

void NoteStore::free_later(std::shared_ptr<void> held, std::function<void()> then) {
    worker_.post_db_operation(
        [held = std::move(held)](Cursor&) mutable {
            held.reset();
            return true;
        },
        [then = std::move(then)](bool) {
            if (then) then();
        },
        [](const std::string&) {});
}

namespace {

TreeContents::GroupSection read_group_section(Cursor& cursor, SqlRow group) {
    TreeContents::GroupSection section{{std::move(group.at(0)), std::move(group.at(1))}, {}};
    cursor.for_each_row(narrowed(kGroupRows, "%WHERE%", "WHERE g.id = ?"), {section.group.id},
                        [&](const RowView& row) {
                            section.rows.push_back({row.value(1), row.text(2), row.integer(3)});
                        });
    return section;
}

ChangedRows read_changed_rows(Cursor& cursor, const std::vector<SqlValue>& paths,
                              std::optional<std::int64_t> group_id) {
    ChangedRows changed;
    // Prepared once: a deleted group hands back hundreds of paths.
    const auto group_rows_of_path =
        cursor.prepare_statement(narrowed(kGroupRows, "%WHERE%", "WHERE n.file_path IS ?"));
    const auto ungrouped_rows_of_path =
        cursor.prepare_statement(narrowed(kUngroupedRows, "%AND%", "AND file_path IS ?"));
    const auto times_of_path = times_of_path_statement(cursor);
    for (const SqlValue& path : paths) {
        PathRows rows{path, {}, {}};
        group_rows_of_path->for_each_row({path}, [&](const RowView& row) {
            const std::int64_t id = row.integer(0);
            if (rows.groups.empty() || rows.groups.back().group_id != id)
                rows.groups.push_back({id, {}});
            rows.groups.back().rows.push_back({row.value(1), row.text(2), row.integer(3)});
        });
        ungrouped_rows_of_path->for_each_row({path}, [&](const RowView& row) {
            rows.ungrouped.push_back({row.value(0), row.text(1), row.integer(2)});
        });
        if (times_of_path) {
            times_of_path->for_each_row({path},
                                        [&](const RowView& row) { rows.times = times_of(row, 0); });
        }
        changed.paths.push_back(std::move(rows));
    }
    if (group_id) {
        if (auto group =
                cursor.fetch_one("SELECT id, name FROM groups WHERE id = ?", {*group_id})) {
            changed.group = read_group_section(cursor, std::move(*group));
        }
    }
    changed.null_membership = null_membership(cursor);
    changed.data_version = current_data_version(cursor);
    return changed;
}

// What other programs added to the tables since the marks were kept: the
// paths their new rows name, their new groups' ids and their new Current
// notes. Nothing when they changed or took away a row the marks counted, or
// when no marks are kept; `now` then is unset, else the marks of every row.
struct Additions {
    std::vector<SqlValue> paths;
    std::vector<std::int64_t> groups;
    std::vector<CurrentNote> current_notes;
};

std::optional<Additions> read_additions(Cursor& cursor, TreeMarks& now) {
    const std::optional<TreeMarks> kept = kept_marks(cursor);
    if (!kept) return std::nullopt;
    Additions added;
    for (std::size_t table = 0; table < kMarkedTableCount; ++table) {
        const std::optional<TableMark>& mark = (*kept)[table];
        if (!marked_table_exists(cursor, table)) {
            if (mark) return std::nullopt;
            continue;
        }
        if (!mark) return std::nullopt;
        const int columns = marked_columns(table);
        TableMark seen;
        TableMark& all = now[table].emplace();
        all.top = mark->top;
        bool numbered = true;
        cursor.for_each_row(std::string("SELECT ") + kMarkedTables[table].columns + " FROM " +
                                kMarkedTables[table].name,
                            [&](const RowView& row) {
                                if (row.type(0) != 1) {
                                    numbered = false;
                                    return;
                                }
                                const std::int64_t id = row.integer(0);
                                const std::uint64_t hash = row_hash(row, columns);
                                all.add(id, hash);
                                if (id <= mark->top) {
                                    seen.add(id, hash);
                                } else if (table == kGroupsMark) {
                                    added.groups.push_back(id);
                                } else if (table == kCurrentNotesMark) {
                                    added.current_notes.push_back({id, row.text(1)});
                                } else {
                                    added.paths.push_back(row.value(1));
                                }
                            });
        if (!numbered || !seen.same_rows(*mark)) return std::nullopt;
    }
    return added;
}

// Each value once, in the order first given.
std::vector<SqlValue> each_once(std::vector<SqlValue> values) {
    std::vector<SqlValue> once;
    std::unordered_set<std::string> seen;
    for (SqlValue& value : values) {
        std::string key =
            std::holds_alternative<std::string>(value) || std::holds_alternative<SqlBlob>(value)
                ? std::string(stored_bytes(value))
                : as_text(value);
        key += static_cast<char>('0' + value.index());
        if (seen.insert(std::move(key)).second) once.push_back(std::move(value));
    }
    return once;
}

TreeUpdate read_tree_update(Cursor& cursor, const std::vector<SqlValue>& paths,
                            std::optional<std::int64_t> group_id,
                            std::atomic<std::uint64_t>& whole_reads) {
    TreeUpdate update;
    TreeMarks now(kMarkedTableCount);
    std::optional<Additions> added = read_additions(cursor, now);
    if (!added) {
        ++whole_reads;
        update.whole = read_tree_rows(cursor);
        return update;
    }
    keep_marks(cursor, now);
    std::vector<SqlValue> touched = paths;
    touched.insert(touched.end(), added->paths.begin(), added->paths.end());
    update.rows = read_changed_rows(cursor, each_once(std::move(touched)), group_id);
    for (const std::int64_t id : added->groups) {
        if (id == group_id) continue;
        if (auto group = cursor.fetch_one("SELECT id, name FROM groups WHERE id = ?", {id}))
            update.rows.groups_added.push_back(read_group_section(cursor, std::move(*group)));
    }
    update.rows.current_notes_added = std::move(added->current_notes);
    return update;
}

}  // namespace

ChangedRows NoteStore::changed_rows(const std::vector<SqlValue>& paths,
                                    std::optional<std::int64_t> group_id) {
    return worker_.execute_db_operation(
        [&paths, group_id](Cursor& cursor) { return read_changed_rows(cursor, paths, group_id); });
}

TreeUpdate NoteStore::tree_update(const std::vector<SqlValue>& paths,
                                  std::optional<std::int64_t> group_id) {
    return worker_.execute_db_operation([&paths, group_id, reads = whole_reads_](Cursor& cursor) {
        return read_tree_update(cursor, paths, group_id, *reads);
    });
}

void NoteStore::tree_update_later(std::vector<SqlValue> paths, std::optional<std::int64_t> group_id,
                                  std::function<void(TreeUpdate)> on_update,
                                  std::function<void(const std::string&)> on_error) {
    worker_.post_db_operation(
        [paths = std::move(paths), group_id, reads = whole_reads_](Cursor& cursor) {
            return read_tree_update(cursor, paths, group_id, *reads);
        },
        std::move(on_update), std::move(on_error));
}

StoredTables NoteStore::stored_tables() {
    return worker_.execute_db_operation([](Cursor& cursor) {
        StoredTables tables;
        tables.notes = cursor.fetch_all(
            has_note_times(cursor)
                ? "SELECT n.id, n.file_path, n.note_text, t.created, t.changed, "
                  "nullif(t.first_seen, 0) FROM notes n LEFT JOIN note_times t ON t.file_path = "
                  "n.file_path ORDER BY n.id"
                : "SELECT id, file_path, note_text FROM notes ORDER BY id");
        tables.groups = cursor.fetch_all("SELECT id, name FROM groups ORDER BY id");
        tables.memberships =
            cursor.fetch_all("SELECT id, file_path, group_id FROM file_groups ORDER BY id");
        tables.current_notes =
            cursor.fetch_all("SELECT id, note_text FROM Current_notes ORDER BY id");
        return tables;
    });
}

namespace {

// A value as a map key: its type, then its bytes (or its number exactly).
std::string value_key(const SqlValue& value) {
    if (std::holds_alternative<std::nullptr_t>(value)) return "n";
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return "i" + std::to_string(*number);
    if (const auto* real = std::get_if<double>(&value)) return "r" + describe_value(*real);
    if (const auto* blob = std::get_if<SqlBlob>(&value)) return "b" + blob->bytes;
    return "t" + std::get<std::string>(value);
}

// A path without the separators it ends in, as --note stores it, save
// the root's own ("/", "C:\").
SqlValue merged_path(const SqlValue& path) {
    const auto* text = std::get_if<std::string>(&path);
    if (!text) return path;
    return std::string(without_end_separators(*text));
}

// The rows of an export merged into the stored ones. Every decision is made
// on what one scan of each table read, so the merge costs time in
// proportion to the rows given and stored, never a query per row.
class TableMerge {
  public:
    TableMerge(Cursor& cursor, const StoredTables& tables) : cursor_(cursor), tables_(tables) {}

    MergeReport run() {
        forget_marks(cursor_);
        read_paths();
        const std::vector<bool> added_memberships = memberships_to_add();
        const auto group_of = groups_for(added_memberships);
        merge_notes();
        const auto insert = cursor_.prepare_statement(
            "INSERT INTO file_groups (file_path, group_id) VALUES (?, ?)");
        for (std::size_t i = 0; i < tables_.memberships.size(); ++i) {
            if (!added_memberships[i]) continue;
            const StoredTables::Row& membership = tables_.memberships[i];
            run(*insert,
                {spelling_of(given_membership_path(i)), group_of.at(value_key(membership.at(2)))});
        }
        merge_current_notes();
        return report_;
    }

  private:
    // An insert prepared once for all its rows.
    static void run(PreparedStatement& insert, const SqlParams& params) {
        insert.for_each_row(params, [](const RowView&) {});
    }

    // What is known of one file (every spelling of its path).
    struct File {
        std::optional<SqlValue> spelling;  // as stored, or as first given
        bool had_a_note = false;           // before the merge
        std::vector<std::string> notes;    // value_key of each note text, stored or added
        bool reported = false;
    };

    std::size_t given_note_path(std::size_t i) const { return notes_at_ + i; }
    std::size_t given_membership_path(std::size_t i) const { return memberships_at_ + i; }
    const SqlValue& spelling_of(std::size_t path) const { return *files_[file_of_[path]].spelling; }

    // Every stored path and every given one, and which file each names.
    void read_paths() {
        std::vector<SqlValue> paths;
        std::vector<SqlValue> stored_notes;
        cursor_.for_each_row("SELECT file_path, note_text FROM notes ORDER BY id",
                             [&](const RowView& row) {
                                 paths.push_back(row.value(0));
                                 stored_notes.push_back(row.value(1));
                             });
        const std::size_t stored_memberships_at = paths.size();
        std::vector<SqlValue> stored_groups;
        cursor_.for_each_row("SELECT file_path, group_id FROM file_groups ORDER BY id",
                             [&](const RowView& row) {
                                 paths.push_back(row.value(0));
                                 stored_groups.push_back(row.value(1));
                             });
        notes_at_ = paths.size();
        for (const StoredTables::Row& note : tables_.notes)
            paths.push_back(merged_path(note.at(1)));
        memberships_at_ = paths.size();
        for (const StoredTables::Row& membership : tables_.memberships)
            paths.push_back(merged_path(membership.at(1)));

        // Texts name files through the file system's rule, with or without
        // the separators they end in; other values only themselves.
        std::vector<std::string> matched(paths.size());
        std::vector<std::string_view> texts;
        std::vector<std::size_t> text_at;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const SqlValue shape = i < notes_at_ ? merged_path(paths[i]) : paths[i];
            if (const auto* text = std::get_if<std::string>(&shape)) {
                matched[i] = *text;
                texts.push_back(matched[i]);
                text_at.push_back(i);
            } else {
                matched[i] = value_key(shape);
            }
        }
        file_of_.assign(paths.size(), 0);
        std::unordered_map<std::string, std::size_t> file_of_other;
        std::unordered_map<std::size_t, std::size_t> file_of_text;
        const auto new_file = [this] {
            files_.emplace_back();
            return files_.size() - 1;
        };
        const std::vector<std::size_t> first = first_of_same_file(texts);
        std::vector<bool> is_text(paths.size(), false);
        for (std::size_t t = 0; t < texts.size(); ++t) {
            is_text[text_at[t]] = true;
            const auto [found, added] = file_of_text.emplace(first[t], 0);
            if (added) found->second = new_file();
            file_of_[text_at[t]] = found->second;
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (is_text[i]) continue;
            const auto [found, added] = file_of_other.emplace(matched[i], 0);
            if (added) found->second = new_file();
            file_of_[i] = found->second;
        }
        for (std::size_t i = 0; i < paths.size(); ++i) {
            File& file = files_[file_of_[i]];
            // The oldest stored note's spelling first, then a membership's,
            // then the first given.
            if (!file.spelling) file.spelling = paths[i];
            if (i < stored_memberships_at) {
                file.had_a_note = true;
                file.notes.push_back(value_key(stored_notes[i]));
            } else if (i < notes_at_) {
                // A group id that is no number names no group.
                const SqlValue& group = stored_groups[i - stored_memberships_at];
                if (const auto* id = std::get_if<std::int64_t>(&group))
                    stored_memberships_.insert({file_of_[i], {false, *id}});
            }
        }
    }

    // The memberships given that join a group: of a path that had no note
    // here, of a group the file holds, not stored or given already.
    std::vector<bool> memberships_to_add() {
        std::unordered_map<std::string, std::int64_t> stored_by_name;
        cursor_.for_each_row("SELECT id, name FROM groups ORDER BY id", [&](const RowView& row) {
            stored_by_name.emplace(value_key(row.value(1)),
                                   stored_number(row.value(0), "groups", "id"));
        });
        for (std::size_t i = 0; i < tables_.groups.size(); ++i) {
            const StoredTables::Row& group = tables_.groups[i];
            const auto stored = stored_by_name.find(value_key(group.at(1)));
            target_.emplace(value_key(group.at(0)),
                            stored != stored_by_name.end()
                                ? Target{false, stored->second}
                                : Target{true, static_cast<std::int64_t>(i)});
        }
        std::vector<bool> added(tables_.memberships.size(), false);
        for (std::size_t i = 0; i < tables_.memberships.size(); ++i) {
            const std::size_t file = file_of_[given_membership_path(i)];
            const auto group = target_.find(value_key(tables_.memberships[i].at(2)));
            if (group == target_.end() || files_[file].had_a_note) continue;
            added[i] = stored_memberships_.insert({file, group->second}).second;
        }
        return added;
    }

    // The stored id of each given group id. A group not stored is added
    // when one of its memberships is, or when the file gives it none (an
    // empty group stays one); a group whose paths all had notes here is not.
    std::unordered_map<std::string, std::int64_t> groups_for(
        const std::vector<bool>& added_memberships) {
        std::unordered_set<std::string> with_memberships;
        std::unordered_set<std::string> joined;
        for (std::size_t i = 0; i < tables_.memberships.size(); ++i) {
            const std::string group = value_key(tables_.memberships[i].at(2));
            with_memberships.insert(group);
            if (added_memberships[i]) joined.insert(group);
        }
        std::unordered_map<std::string, std::int64_t> group_of;
        for (const StoredTables::Row& group : tables_.groups) {
            const std::string key = value_key(group.at(0));
            auto [to_add, id] = target_.at(key);
            if (to_add) {
                if (with_memberships.contains(key) && !joined.contains(key)) continue;
                cursor_.execute("INSERT INTO groups (name) VALUES (?)", {group.at(1)});
                id = as_int(cursor_.fetch_one("SELECT last_insert_rowid()")->at(0));
            }
            group_of.emplace(key, id);
        }
        return group_of;
    }

    // One note per file: a text it holds already is skipped, another one is
    // kept out and the path reported.
    void merge_notes() {
        const auto insert =
            cursor_.prepare_statement("INSERT INTO notes (note_text, file_path) VALUES (?, ?)");
        // The times the export gives; a note without them (an older export)
        // is first seen now.
        const std::string now = kNowUtc;
        const auto insert_times =
            has_note_times(cursor_)
                ? cursor_.prepare_statement(
                      "INSERT OR REPLACE INTO note_times (file_path, created, changed, "
                      "first_seen) VALUES (?1, coalesce(?2, " +
                      now + "), coalesce(?3, ?2, " + now + "), ?4)")
                : nullptr;
        const auto given = [](const StoredTables::Row& row, std::size_t column) -> SqlValue {
            return column < row.size() ? row[column] : SqlValue(nullptr);
        };
        for (std::size_t i = 0; i < tables_.notes.size(); ++i) {
            const SqlValue& text = tables_.notes[i].at(2);
            File& file = files_[file_of_[given_note_path(i)]];
            const std::string key = value_key(text);
            if (std::find(file.notes.begin(), file.notes.end(), key) != file.notes.end()) {
                ++report_.skipped;
            } else if (!file.notes.empty()) {
                if (!file.reported) report_.conflicting_paths.push_back(tables_.notes[i].at(1));
                file.reported = true;
            } else {
                run(*insert, {text, *file.spelling});
                if (insert_times && !std::holds_alternative<std::nullptr_t>(*file.spelling)) {
                    const StoredTables::Row& row = tables_.notes[i];
                    const bool first_seen = std::holds_alternative<std::nullptr_t>(given(row, 3)) ||
                                            given(row, 5) == SqlValue(std::int64_t{1});
                    run(*insert_times, {*file.spelling, given(row, 3), given(row, 4),
                                        std::int64_t{first_seen ? 1 : 0}});
                }
                file.notes.push_back(key);
                ++report_.added;
            }
        }
    }

    void merge_current_notes() {
        std::unordered_set<std::string> stored;
        cursor_.for_each_row("SELECT note_text FROM Current_notes",
                             [&](const RowView& row) { stored.insert(value_key(row.value(0))); });
        const auto insert =
            cursor_.prepare_statement("INSERT INTO Current_notes (note_text) VALUES (?)");
        for (const StoredTables::Row& current : tables_.current_notes) {
            const SqlValue& text = current.at(1);
            if (!stored.insert(value_key(text)).second) {
                ++report_.skipped;
                continue;
            }
            run(*insert, {text});
            ++report_.added;
        }
    }

    // A given group as stored: (false, its stored id), or one to add: (true,
    // its place in the file).
    using Target = std::pair<bool, std::int64_t>;
    struct Membership {
        std::size_t file;
        Target group;
        bool operator==(const Membership&) const = default;
    };
    struct MembershipHash {
        std::size_t operator()(const Membership& m) const {
            return (m.file * 31 + static_cast<std::size_t>(m.group.second)) * 2 + m.group.first;
        }
    };

    Cursor& cursor_;
    const StoredTables& tables_;
    MergeReport report_;
    std::vector<File> files_;
    std::vector<std::size_t> file_of_;  // for each path read, its file
    std::size_t notes_at_ = 0;          // where the given notes' paths start
    std::size_t memberships_at_ = 0;    // where the given memberships' paths start
    // Stored, and added by this merge.
    std::unordered_set<Membership, MembershipHash> stored_memberships_;
    std::unordered_map<std::string, Target> target_;  // by value_key of the given group id
};

}  // namespace

MergeReport NoteStore::merge_tables(const StoredTables& tables) {
    return worker_.execute_db_write(
        [&tables](Cursor& cursor) { return TableMerge(cursor, tables).run(); });
}

void NoteStore::merge_tables_later(std::function<StoredTables()> read_tables,
                                   std::function<void(MergeReport)> on_report,
                                   std::function<void(const std::string&)> on_error) {
    worker_.post_db_write(
        [read_tables = std::move(read_tables)](Cursor& cursor) {
            const StoredTables tables = read_tables();
            return TableMerge(cursor, tables).run();
        },
        std::move(on_report), std::move(on_error));
}

std::uint64_t NoteStore::data_version() {
    return worker_.execute_db_operation(
        [](Cursor& cursor) { return current_data_version(cursor); });
}

// Paths and group names are compared with IS: the same as = for every value
// but NULL, which = never finds again.

std::optional<std::string> NoteStore::find_note(const SqlValue& file_path) {
    return worker_.execute_db_operation([file_path](Cursor& cursor) {
        return first_text(
            cursor.fetch_one("SELECT note_text FROM notes WHERE file_path IS ?", {file_path}));
    });
}

SqlValue NoteStore::path_as_stored(const std::string& file_path) {
    if (!file_names_have_other_spellings()) return file_path;
    return worker_.execute_db_operation([file_path](Cursor& cursor) -> SqlValue {
        if (cursor.fetch_one("SELECT 1 FROM notes WHERE file_path IS ? LIMIT 1", {file_path})) {
            return file_path;
        }
        const auto other = cursor.fetch_one(
            "SELECT file_path FROM notes WHERE typeof(file_path) = 'text' "
            "AND file_path = ? COLLATE same_file ORDER BY id LIMIT 1",
            {file_path});
        return other ? (*other)[0] : SqlValue(file_path);
    });
}

namespace {

// The time of the task that saves, once for all the paths it saves: the
// notes of one `--note --text` are made at the same moment.
std::string now_of(Cursor& cursor) {
    return as_text(cursor.fetch_one(std::string("SELECT ") + kNowUtc)->at(0));
}

// The path's times after its note was saved: a new note is made `now`; a
// stored one is changed then when its text differs, and one that had no
// times is first seen then.
void save_times(Cursor& cursor, const SqlValue& file_path, bool made, bool text_differs,
                const std::string& now) {
    if (std::holds_alternative<std::nullptr_t>(file_path) || !has_note_times(cursor)) return;
    cursor.execute(std::string("INSERT INTO note_times (file_path, created, changed, first_seen) "
                               "VALUES (?1, ?2, ?2, ?3) ON CONFLICT (file_path) DO UPDATE SET "
                               "changed = ") +
                       (made || text_differs ? "excluded.changed" : "changed"),
                   {file_path, now, std::int64_t{made ? 0 : 1}});
    if (made) {
        // A row left by a note deleted without its times (another program).
        cursor.execute(
            "UPDATE note_times SET created = changed, first_seen = 0 WHERE file_path = ?",
            {file_path});
    }
}

void save_in(Cursor& cursor, const SqlValue& file_path, const std::string& note_text,
             const std::string& now) {
    const auto stored =
        cursor.fetch_one("SELECT note_text FROM notes WHERE file_path IS ?", {file_path});
    if (stored) {
        cursor.execute("UPDATE notes SET note_text = ? WHERE file_path IS ?",
                       {note_text, file_path});
    } else {
        cursor.execute("INSERT INTO notes (note_text, file_path) VALUES (?, ?)",
                       {note_text, file_path});
    }
    save_times(cursor, file_path, !stored, stored && stored->at(0) != SqlValue(note_text), now);
}

}  // namespace

void NoteStore::save_note(const SqlValue& file_path, const std::string& note_text) {
    worker_.execute_db_write(
        [file_path, note_text](Cursor& cursor) {
            save_in(cursor, file_path, note_text, now_of(cursor));
        });
}

void NoteStore::save_note_of_each(const std::vector<SqlValue>& file_paths,
                                  const std::string& note_text) {
    worker_.execute_db_write([&file_paths, &note_text](Cursor& cursor) {
        const std::string now = now_of(cursor);
        for (const SqlValue& path : file_paths) save_in(cursor, path, note_text, now);
    });
}

void NoteStore::delete_filepath(const SqlValue& file_path) {
    worker_.execute_db_operation([file_path](Cursor& cursor) {
        cursor.execute("DELETE FROM notes WHERE file_path IS ?", {file_path});
        cursor.execute("DELETE FROM file_groups WHERE file_path IS ?", {file_path});
        if (has_file_identity(cursor))
            cursor.execute("DELETE FROM file_identity WHERE file_path IS ?", {file_path});
        if (has_note_times(cursor))
            cursor.execute("DELETE FROM note_times WHERE file_path IS ?", {file_path});
    });
}

namespace {

// The stored value of a path that moves: of the same kind (text or BLOB) as
// it was, the new place followed by what lay under the old one.
SqlValue moved_value(const SqlValue& stored, const std::string& new_path, std::string_view rest) {
    std::string bytes = new_path;
    // "/new/" and "/sub": one separator between them.
    while (!rest.empty() && !bytes.empty() && (bytes.back() == '/' || bytes.back() == '\\') &&
           (rest.front() == '/' || rest.front() == '\\')) {
        bytes.pop_back();
    }
    bytes.append(rest);
    if (std::holds_alternative<SqlBlob>(stored)) return SqlBlob{std::move(bytes)};
    return bytes;
}

bool only_separators(std::string_view text) {
    return text.find_first_not_of("/\\") == std::string_view::npos;
}

// A path's bytes, for a value that can be one (text or BLOB).
std::optional<std::string_view> path_bytes_of(const SqlValue& value) {
    if (!std::holds_alternative<std::string>(value) && !std::holds_alternative<SqlBlob>(value))
        return std::nullopt;
    return stored_bytes(value);
}

}  // namespace

Relinked NoteStore::relink(const SqlValue& file_path, const std::string& new_place) {
    // "/new/" is stored as "/new", as a picker names it; "/" and "C:\\" stay.
    std::string new_path = new_place;
    while (new_path.size() > 1 && (new_path.back() == '/' || new_path.back() == '\\') &&
           new_path[new_path.size() - 2] != ':') {
        new_path.pop_back();
    }
    return worker_.execute_db_write([file_path, new_path](Cursor& cursor) {
        Relinked outcome;
        const std::optional<std::string_view> old_bytes = path_bytes_of(file_path);
        if (!old_bytes) return outcome;
        const std::string old_path(*old_bytes);
        if (const auto inside = rest_under_folder(new_path, old_path);
            inside && !only_separators(*inside)) {
            outcome.into_itself = true;
            return outcome;
        }
        // The rows are matched here, on whole names, and not by LIKE or GLOB,
        // whose wildcards a path may hold ("%", "_", "*", "[").
        struct Move {
            SqlValue id;
            SqlValue to;
        };
        // Each path once, however many rows it has: a folder may hold thousands.
        std::unordered_set<std::string> moving;
        std::unordered_set<std::string> standing;
        const auto moves_in = [&](const char* table, std::vector<SqlValue>* in_the_way) {
            std::vector<Move> moves;
            for (SqlRow& row : cursor.fetch_all(std::string("SELECT id, file_path FROM ") + table +
                                                " ORDER BY id")) {
                const auto bytes = path_bytes_of(row[1]);
                if (!bytes) continue;
                if (const auto rest = rest_under_folder(*bytes, old_path)) {
                    SqlValue to = moved_value(row[1], new_path, *rest);
                    if (moving.insert(value_key(row[1])).second) {
                        outcome.moved.emplace_back(row[1], to);
                    }
                    moves.push_back({std::move(row[0]), std::move(to)});
                } else if (in_the_way && rest_under_folder(*bytes, new_path) &&
                           standing.insert(value_key(row[1])).second) {
                    in_the_way->push_back(row[1]);
                }
            }
            return moves;
        };
        const std::vector<Move> notes = moves_in("notes", &outcome.in_the_way);
        const std::vector<Move> memberships = moves_in("file_groups", &outcome.in_the_way);
        if (!outcome.done()) return outcome;
        for (const Move& move : notes) {
            cursor.execute("UPDATE notes SET file_path = ? WHERE id IS ?", {move.to, move.id});
        }
        for (const Move& move : memberships) {
            cursor.execute("UPDATE file_groups SET file_path = ? WHERE id IS ?",
                           {move.to, move.id});
        }
        // The notes keep their times: they were only moved.
        if (has_note_times(cursor)) {
            for (const auto& [from, to] : outcome.moved) {
                cursor.execute("DELETE FROM note_times WHERE file_path IS ?", {to});
                cursor.execute("UPDATE note_times SET file_path = ? WHERE file_path IS ?",
                               {to, from});
            }
        }
        // What was seen at the new place before belongs to nothing now; what
        // was seen of the moving paths is theirs still.
        if (!has_file_identity(cursor)) return outcome;
        std::vector<std::pair<SqlValue, SqlValue>> identities;
        for (SqlRow& row : cursor.fetch_all("SELECT rowid, file_path FROM file_identity")) {
            const auto bytes = path_bytes_of(row[1]);
            if (!bytes) continue;
            if (const auto rest = rest_under_folder(*bytes, old_path)) {
                identities.emplace_back(row[0], moved_value(row[1], new_path, *rest));
            } else if (rest_under_folder(*bytes, new_path)) {
                cursor.execute("DELETE FROM file_identity WHERE rowid = ?", {row[0]});
            }
        }
        for (const auto& [rowid, to] : identities) {
            cursor.execute("DELETE FROM file_identity WHERE file_path IS ? AND rowid IS NOT ?",
                           {to, rowid});
            cursor.execute("UPDATE file_identity SET file_path = ? WHERE rowid = ?", {to, rowid});
        }
        return outcome;
    });
}

bool NoteStore::relinks_as_folder(const SqlValue& file_path) {
    return worker_.execute_db_operation([file_path](Cursor& cursor) {
        if (has_file_identity(cursor) &&
            cursor.fetch_one("SELECT 1 FROM file_identity WHERE file_path IS ? AND is_dir = 1",
                             {file_path})) {
            return true;
        }
        const auto old_bytes = path_bytes_of(file_path);
        if (!old_bytes) return false;
        for (const char* table : {"notes", "file_groups"}) {
            for (const SqlRow& row :
                 cursor.fetch_all(std::string("SELECT DISTINCT file_path FROM ") + table)) {
                const auto bytes = path_bytes_of(row[0]);
                if (!bytes) continue;
                const auto rest = rest_under_folder(*bytes, *old_bytes);
                if (rest && !only_separators(*rest)) return true;
            }
        }
        return false;
    });
}

namespace {

FileIdentity identity_of_row(const SqlRow& row, std::size_t first) {
    return FileIdentity{static_cast<std::uint64_t>(as_int(row[first])),
                        static_cast<std::uint64_t>(as_int(row[first + 1])), as_int(row[first + 2]),
                        as_int(row[first + 3]), as_int(row[first + 4]) != 0};
}

std::vector<std::optional<FileIdentity>> read_identities(Cursor& cursor,
                                                         const std::vector<SqlValue>& paths) {
    std::vector<std::optional<FileIdentity>> found;
    if (!has_file_identity(cursor)) {
        found.resize(paths.size());
        return found;
    }
    found.reserve(paths.size());
    for (const SqlValue& path : paths) {
        const auto row = cursor.fetch_one(
            "SELECT device, file_id, size, modified_ns, is_dir FROM file_identity WHERE "
            "file_path IS ?",
            {path});
        if (row) {
            try {
                found.push_back(identity_of_row(*row, 0));
                continue;
            } catch (const DbError&) {
                // A row written by hand: as good as none.
            }
        }
        found.emplace_back();
    }
    return found;
}

}  // namespace

std::vector<std::optional<FileIdentity>> NoteStore::identities_of(
    const std::vector<SqlValue>& paths) {
    return worker_.execute_db_operation(
        [paths](Cursor& cursor) { return read_identities(cursor, paths); });
}

void NoteStore::identities_later(
    std::vector<SqlValue> paths,
    std::function<void(std::vector<std::optional<FileIdentity>>)> on_found) {
    const std::size_t count = paths.size();
    worker_.post_db_operation(
        [paths = std::move(paths)](Cursor& cursor) { return read_identities(cursor, paths); },
        on_found,
        [on_found, count](const std::string&) {
            on_found(std::vector<std::optional<FileIdentity>>(count));
        });
}

void NoteStore::remember_identities_later(std::vector<std::pair<SqlValue, FileIdentity>> seen) {
    if (seen.empty()) return;
    worker_.post_db_write(
        [seen = std::move(seen)](Cursor& cursor) {
            if (!has_file_identity(cursor)) return true;
            for (const auto& [path, identity] : seen) {
                cursor.execute(
                    "INSERT INTO file_identity (file_path, device, file_id, size, modified_ns, "
                    "is_dir) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (file_path) DO UPDATE SET "
                    "device = excluded.device, file_id = excluded.file_id, size = excluded.size, "
                    "modified_ns = excluded.modified_ns, is_dir = excluded.is_dir",
                    {path, static_cast<std::int64_t>(identity.device),
                     static_cast<std::int64_t>(identity.file_id), identity.size,
                     identity.modified_ns, std::int64_t{identity.is_dir ? 1 : 0}});
            }
            return true;
        },
        [](bool) {}, [](const std::string&) {});
}

std::vector<SqlValue> NoteStore::group_names() {
    return worker_.execute_db_operation([](Cursor& cursor) {
        std::vector<SqlValue> names;
        for (SqlRow& row : cursor.fetch_all("SELECT name FROM groups")) {
            names.push_back(std::move(row[0]));
        }
        return names;
    });
}

std::optional<std::int64_t> NoteStore::add_group(const std::string& name) {
    // The look-up and the insert under one write lock: two copies adding the
    // same name make one group.
    return worker_.execute_db_write([name](Cursor& cursor) -> std::optional<std::int64_t> {
        if (cursor.fetch_one("SELECT 1 FROM groups WHERE name IS ?", {name})) return std::nullopt;
        cursor.execute("INSERT INTO groups (name) VALUES (?)", {name});
        return as_int(cursor.fetch_one("SELECT last_insert_rowid()")->at(0));
    });
}

void NoteStore::delete_group(std::int64_t group_id) {
    worker_.execute_db_operation([group_id](Cursor& cursor) {
        cursor.execute("DELETE FROM file_groups WHERE group_id = ?", {group_id});
        cursor.execute("DELETE FROM groups WHERE id = ?", {group_id});
    });
}

void NoteStore::move_to_group(const SqlValue& file_path,
                              const std::optional<SqlValue>& group_name) {
    worker_.execute_db_operation([file_path, group_name](Cursor& cursor) {
        cursor.execute("DELETE FROM file_groups WHERE file_path IS ?", {file_path});
        // The group may have been deleted since the list was read; a
        // membership without a group would hide the path from every section.
        if (!group_name ||
            !cursor.fetch_one("SELECT id FROM groups WHERE name IS ?", {*group_name})) {
            return;
        }
        cursor.execute(
            "INSERT INTO file_groups (file_path, group_id) VALUES (?, (SELECT id FROM groups "
            "WHERE name IS ?))",
            {file_path, *group_name});
    });
}

void NoteStore::set_membership_group(const SqlValue& file_path, const SqlValue& group_name) {
    worker_.execute_db_operation([file_path, group_name](Cursor& cursor) {
        cursor.execute(
            "UPDATE file_groups SET group_id = (SELECT id FROM groups WHERE name IS ?) WHERE "
            "file_path IS ?",
            {group_name, file_path});
    });
}

std::optional<std::string> NoteStore::find_Current_note(std::int64_t note_id) {
    return worker_.execute_db_operation([note_id](Cursor& cursor) {
        return first_text(
            cursor.fetch_one("SELECT note_text FROM Current_notes WHERE id = ?", {note_id}));
    });
}

std::int64_t NoteStore::add_Current_note(const std::string& note_text) {
    return worker_.execute_db_operation([note_text](Cursor& cursor) {
        cursor.execute("INSERT INTO Current_notes (note_text) VALUES (?)", {note_text});
        return as_int(cursor.fetch_one("SELECT last_insert_rowid()")->at(0));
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

bool NoteStore::waiting_for_lock() const {
    return worker_.waiting_for_lock();
}

bool NoteStore::is_lock_timeout(const std::string& message) {
    return SqliteConnection::is_lock_timeout(message);
}

void NoteStore::release_memory() {
    // Queued: a hide never waits for the reads before it.
    worker_.post_db_operation(
        [](Cursor& cursor) {
            cursor.connection().release_memory();
            return true;
        },
        [](bool) {}, [](const std::string&) {});
}

}  // namespace pathwick
