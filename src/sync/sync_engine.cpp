/*
 * Keeps the notes, groups, memberships and Current notes of several machines in step through log
 * and snapshot files in one shared folder, where a machine writes its own files and only reads the
 * others'. A pass goes through run: it records local changes by comparing the tables with the last
 * known states, applies the other machines' records, then appends its own to its log. Own carries
 * the clock, the states and the new records between these steps. Scanning has to precede applying,
 * or an unrecorded local edit could be overwritten unnoticed. A long log is folded into a
 * snapshot.
 */
#include "sync/sync_engine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "db/sync_tables.h"
#include "sync/sync_record.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace pathwick::sync {
namespace {

// A machine's files are named by its id plus one of these suffixes. The snapshot being written
// ends in ".pwtmp" instead, so list_folder takes it for neither.
constexpr const char* kLogSuffix = ".pwlog";
constexpr const char* kSnapshotSuffix = ".pwsnap";
// Files of other machines beyond these are left alone.
constexpr std::size_t kMaxMachines = 256;
// This is 2 GiB. The size is checked before a file of another machine is read, and a larger one is
// skipped with a notice.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{2} << 30;
// A clock this far ahead of ours is a broken clock or a made-up record.
constexpr std::uint64_t kMaxClockAheadMs = 24ull * 3600 * 1000;

std::string random_hex(std::size_t digits) {
    std::random_device device;
    // Random values are added eight digits at a time and the surplus is cut: 10 digits take two
    // rounds, 16 characters, and lose the last 6. The buffer holds eight digits and the closing
    // zero.
    std::string hex;
    while (hex.size() < digits) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        hex += part;
    }
    hex.resize(digits);
    return hex;
}

// The same id on every machine for the same lost text.
std::string derived_uid(const std::string& seed) {
    // Two 64-bit hashes run over the same bytes and are printed as 16 digits each, which gives the
    // 32 digits that random_hex(32) gives other ids. Any change to this arithmetic would make
    // machines on different builds derive different ids for the same conflict, and the lost text
    // would appear twice.
    std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    // Reading bytes as unsigned keeps the result equal on platforms where char is signed and where
    // it is not.
    for (unsigned char c : seed) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return hex;
}

// Whether change (a, machine_a) comes after (b, machine_b): by clock, then,
// for the rare tie, by machine id, so that every machine picks the same.
bool later(std::uint64_t a, const std::string& machine_a, std::uint64_t b,
           const std::string& machine_b) {
    // With clock 70 on both sides, machine "b2" comes after "a1", whichever of the two does the
    // comparing.
    return a != b ? a > b : machine_a > machine_b;
}

std::string path_key(const TravelPath& path) {
    // The control character keeps root "a" with path "bc" apart from root "ab" with path "c". The
    // key goes into derived_uid, so its form must be the same on every machine.
    return path.root + "\x1f" + path.path;
}

void append_to_file(const fs::path& file, const std::string& bytes) {
    std::FILE* out = std::fopen(file.string().c_str(), "ab");
    if (!out) throw std::runtime_error("cannot write " + file.string());
    // The flush has to come before the sync below, which only covers bytes that have already left
    // the stream's buffer.
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
#ifdef _WIN32
    const bool synced = _commit(_fileno(out)) == 0;
#else
    const bool synced = ::fsync(fileno(out)) == 0;
#endif
    // The file is closed whatever failed before, and only then is the failure thrown. A failed
    // append may leave part of a record behind; run cuts it off when it opens the log again.
    const bool closed = std::fclose(out) == 0;
    if (!written || !synced || !closed) throw std::runtime_error("cannot write " + file.string());
}

// The files of the folder, sorted into other machines' logs and snapshots;
// what the sync tool keeps for itself is passed over, anything else named.
struct FolderFiles {
    // Both maps are keyed by machine id, so that run can pair a log with the snapshot of the same
    // machine.
    std::map<std::string, fs::path> logs;
    std::map<std::string, fs::path> snapshots;
    std::vector<std::string> foreign;
};

bool ends_with(const std::string& text, const std::string& end) {
    // Without the size check the subtraction below would wrap around for a text shorter than the
    // ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool starts_with(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

FolderFiles list_folder(const fs::path& folder, const std::string& own_id) {
    FolderFiles files;
    std::error_code error;
    // Errors end the loop instead of throwing from the iterator; the check after the loop then
    // throws, so that a listing cut short is not taken for the whole folder.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name == ".stfolder" || name == ".stignore" || name == ".stversions") continue;
        if ((starts_with(name, ".syncthing.") || starts_with(name, "~syncthing~")) &&
            ends_with(name, ".tmp"))
            continue;
        if (starts_with(name, ".") && ends_with(name, ".pwtmp")) continue;  // ours, being written
        std::string machine;
        bool snapshot = false;
        if (ends_with(name, kLogSuffix)) {
            machine = name.substr(0, name.size() - std::string(kLogSuffix).size());
        } else if (ends_with(name, kSnapshotSuffix)) {
            machine = name.substr(0, name.size() - std::string(kSnapshotSuffix).size());
            snapshot = true;
        }
        std::error_code status_error;
        // The link itself is looked at, not its target, so a symbolic link counts as foreign
        // whatever its name. So does a file whose status cannot be read.
        const bool regular =
            fs::symlink_status(it->path(), status_error).type() == fs::file_type::regular;
        if (!valid_machine_id(machine) || !regular) {
            files.foreign.push_back(name);
            continue;
        }
        // This machine's own files are read in run, for numbering and compaction, and are not
        // applied as changes.
        if (machine == own_id) continue;
        auto& into = snapshot ? files.snapshots : files.logs;
        // The limit counts logs and snapshots separately.
        if (into.size() < kMaxMachines || into.count(machine)) into[machine] = it->path();
    }
    if (error)
        throw std::runtime_error("cannot read the sync folder " + folder.string() + ": " +
                                 error.message());
    // Directory order is unspecified; sorting keeps the notices in the same order from pass to
    // pass.
    std::sort(files.foreign.begin(), files.foreign.end());
    return files;
}

}  // namespace

std::string SyncEngine::log_name(const std::string& machine) {
    return machine + kLogSuffix;
}
std::string SyncEngine::snapshot_name(const std::string& machine) {
    return machine + kSnapshotSuffix;
}

SyncEngine::SyncEngine(SyncStore& store, SyncConfig config)
    : store_(store), config_(std::move(config)) {}

std::string SyncEngine::machine_id() const {
    return machine_id_;
}

SyncReport SyncEngine::pass() {
    SyncReport report;
    store_.run([this, &report](SyncTables& tables) { run(tables, report); });
    return report;
}

void SyncEngine::pass_later(std::function<void(SyncReport)> on_done,
                            std::function<void(const std::string&)> on_error) {
    // The work fills the report and the callback hands it on, so both share it. The lambda also
    // holds this, so the engine has to outlive a pass that is still waiting to run.
    auto report = std::make_shared<SyncReport>();
    store_.run_later([this, report](SyncTables& tables) { run(tables, *report); },
                     [report, on_done = std::move(on_done)] { on_done(std::move(*report)); },
                     std::move(on_error));
}

// One pass over the loaded states; every change goes to the tables at once.
struct SyncEngine::Own {
    SyncEngine& engine;
    SyncTables& tables;
    SyncReport& report;
    // A working copy: the engine's clock_ is set from it only once the new records are in the log,
    // so a pass that fails before then leaves clock_ as it was.
    HybridClock clock;
    // Records gathered during the pass; run appends them to the log in one write after the other
    // machines' records have been applied.
    std::vector<SyncRecord> written;
    std::unordered_map<std::string, std::string> names;  // machine id -> name
    std::set<std::string> waiting_roots;                 // roots of held records not named here

    std::unordered_map<std::string, SyncNoteState> notes;
    std::map<std::string, SyncGroupState> groups;  // by uid, in uid order
    std::unordered_map<std::string, SyncMemberState> members;
    std::unordered_map<std::string, SyncCurrentState> currents;

    const std::string& id() const { return engine.machine_id_; }

    bool loaded = false;
    // The states, read once a pass needs them: a pass with nothing to do
    // reads none.
    void load() {
        if (loaded) return;
        loaded = true;
        // The key is copied before the state is moved, because a pair builds its first member
        // before its second.
        for (auto& s : tables.notes()) notes.emplace(s.path, std::move(s));
        for (auto& s : tables.groups()) groups.emplace(s.uid, std::move(s));
        for (auto& s : tables.members()) members.emplace(s.path, std::move(s));
        for (auto& s : tables.current_notes()) currents.emplace(s.uid, std::move(s));
    }

    // Starts a record of this machine with the next number and a fresh clock. A number is used up
    // by the call, so what it returns must reach write; a number missing from the log makes
    // readers stop there and wait for a snapshot.
    SyncRecord record(RecordKind kind, std::uint64_t base) {
        SyncRecord r;
        r.machine = id();
        r.machine_name = engine.config_.machine_name;
        r.sequence = engine.next_sequence_++;
        r.clock = clock.tick(engine.config_.wall_ms());
        // The base is the clock of the state this change was made on, and 0 for something new.
        // Readers compare it with their own state to tell an edit made after seeing theirs from
        // one made beside it.
        r.base = base < r.clock ? base : 0;
        r.kind = kind;
        return r;
    }
    void write(SyncRecord r) {
        written.push_back(std::move(r));
        ++report.recorded;
    }

    std::string name_of(const std::string& machine) {
        if (machine == id()) return engine.config_.machine_name;
        auto it = names.find(machine);
        if (it != names.end()) return it->second;
        // A machine that has not given a name yet goes by its id. The answer is cached either way,
        // and apply replaces it when a record brings another name.
        std::string name = tables.value("name." + machine).value_or(machine);
        names.emplace(machine, name);
        return name;
    }

    // A live group's first id (groups may share one stored group).
    std::optional<std::string> uid_of_group(std::int64_t group_id) const {
        // The map is ordered by uid, so groups sharing a stored group resolve to the smallest live
        // uid each time, and memberships do not seem to change between passes.
        for (const auto& [uid, g] : groups)
            if (!g.deleted && g.group_id == group_id) return uid;
        return std::nullopt;
    }
    std::optional<std::int64_t> group_id_of(const std::string& uid) const {
        auto it = groups.find(uid);
        // A group_id of 0 means that no stored group belongs to the state, as in one made from a
        // deletion record.
        if (it == groups.end() || it->second.deleted || it->second.group_id == 0)
            return std::nullopt;
        return it->second.group_id;
    }

    // ---- this machine's changes since the last pass ----
    void scan() {
        load();
        const StoredTables stored = tables.stored();
        std::map<std::int64_t, std::string> local_groups;
        for (const auto& row : stored.groups) {
            // Rows hold variants; one with a missing or empty name, or an id that is not an
            // integer, is not synced.
            const auto* name = std::get_if<std::string>(&row[1]);
            if (name && !name->empty() && std::holds_alternative<std::int64_t>(row[0]))
                local_groups.emplace(std::get<std::int64_t>(row[0]), *name);
        }
        for (const auto& [group_id, name] : local_groups) {
            auto uid = uid_of_group(group_id);
            if (!uid) {
                SyncRecord r = record(RecordKind::group, 0);
                r.uid = random_hex(32);
                r.text = name;
                groups[r.uid] = {r.uid, group_id, name, false, r.clock};
                tables.put_group(groups[r.uid]);
                write(std::move(r));
            }
        }
        // Several uids can share one stored group. When that group is gone, each of them gets its
        // own deletion record, which carries no text.
        for (auto& [uid, g] : groups) {
            if (g.deleted || g.group_id == 0 || local_groups.count(g.group_id)) continue;
            SyncRecord r = record(RecordKind::group, g.clock);
            r.uid = uid;
            // Marked before memberships are compared below, so the members of a deleted group read
            // as being in none and need no records of their own.
            g.deleted = true;
            g.clock = r.clock;
            tables.put_group(g);
            write(std::move(r));
        }

        std::unordered_map<std::string, const std::string*> local_notes;
        for (const auto& row : stored.notes) {
            const auto* path = std::get_if<std::string>(&row[1]);
            if (!path || path->empty()) continue;
            // The map points into the rows of stored, which must stay alive until the loops below
            // are done. Of two rows with one path the first counts, and a text that is not a
            // string is read as empty.
            local_notes.emplace(*path, std::get_if<std::string>(&row[2]));
        }
        static const std::string empty;
        for (const auto& [path, text_pointer] : local_notes) {
            const std::string& text = text_pointer ? *text_pointer : empty;
            auto it = notes.find(path);
            // A path marked deleted that is present again gets a record even if its text is empty,
            // as the deleted state's text is.
            if (it != notes.end() && !it->second.deleted && it->second.note_text == text) continue;
            SyncRecord r = record(RecordKind::note, it == notes.end() ? 0 : it->second.clock);
            r.path = engine.config_.roots.to_travel(path);
            r.text = text;
            // The state is kept under the local path while the record carries the travelling one.
            // It also remembers its base and machine, which apply_note needs to spot conflicts and
            // break ties.
            SyncNoteState state{path, text, false, r.clock, r.base, id()};
            tables.put_note(state);
            notes[path] = std::move(state);
            write(std::move(r));
        }
        for (auto& [path, s] : notes) {
            if (s.deleted || local_notes.count(path)) continue;
            SyncRecord r = record(RecordKind::note, s.clock);
            r.path = engine.config_.roots.to_travel(path);
            // The state stays as a deletion mark, so that an older edit arriving later loses to it
            // and does not bring the note back.
            s = {path, "", true, r.clock, r.base, id()};
            tables.put_note(s);
            write(std::move(r));
        }

        std::unordered_map<std::string, std::string> local_members;  // path -> group uid
        for (const auto& row : stored.memberships) {
            const auto* path = std::get_if<std::string>(&row[1]);
            const auto* group_id = std::get_if<std::int64_t>(&row[2]);
            // The first membership with a known group wins. A row whose group has no live uid is
            // passed over without blocking a later row for the same path.
            if (!path || path->empty() || local_members.count(*path)) continue;
            auto uid = group_id ? uid_of_group(*group_id) : std::nullopt;
            if (uid) local_members.emplace(*path, *uid);
        }
        // The paths are collected beforehand because the loop below adds to members, which must
        // not be iterated meanwhile. Both sides are covered: paths in a group now, and paths that
        // were in one before.
        std::vector<std::string> member_paths;
        for (const auto& [path, uid] : local_members) member_paths.push_back(path);
        for (const auto& [path, s] : members)
            if (!local_members.count(path)) member_paths.push_back(path);
        for (const std::string& path : member_paths) {
            auto local = local_members.find(path);
            // An empty uid stands for no group, both in the record and in the state.
            const std::string now = local == local_members.end() ? std::string() : local->second;
            auto it = members.find(path);
            // A membership of a group not known here reads as none.
            const std::string before = it == members.end() || !group_id_of(it->second.group_uid)
                                           ? std::string()
                                           : it->second.group_uid;
            if (now == before) continue;
            SyncRecord r = record(RecordKind::member, it == members.end() ? 0 : it->second.clock);
            r.path = engine.config_.roots.to_travel(path);
            r.group_uid = now;
            members[path] = {path, now, r.clock};
            tables.put_member(members[path]);
            write(std::move(r));
        }

        std::map<std::int64_t, std::string> local_currents;
        for (const auto& row : stored.current_notes) {
            const auto* note_id = std::get_if<std::int64_t>(&row[0]);
            const auto* text = std::get_if<std::string>(&row[1]);
            if (note_id) local_currents.emplace(*note_id, text ? *text : std::string());
        }
        // Current notes have no path to match by, so the local row id leads back to the uid that
        // all machines share. The row id itself differs between machines and is not put in the
        // record.
        std::unordered_map<std::int64_t, std::string> uid_of_current;
        for (const auto& [uid, c] : currents)
            if (!c.deleted && c.note_id != 0) uid_of_current.emplace(c.note_id, uid);
        for (const auto& [note_id, text] : local_currents) {
            auto known = uid_of_current.find(note_id);
            SyncCurrentState* s =
                known == uid_of_current.end() ? nullptr : &currents[known->second];
            if (s && s->note_text == text) continue;
            SyncRecord r = record(RecordKind::current, s ? s->clock : 0);
            // An edited note keeps its uid; a random one is given only the first time the row is
            // seen.
            r.uid = s ? s->uid : random_hex(32);
            r.text = text;
            SyncCurrentState state{r.uid, note_id, text, false, r.clock, r.base, id()};
            tables.put_current(state);
            currents[r.uid] = std::move(state);
            write(std::move(r));
        }
        for (auto& [uid, c] : currents) {
            if (c.deleted || c.note_id == 0 || local_currents.count(c.note_id)) continue;
            SyncRecord r = record(RecordKind::current, c.clock);
            r.uid = uid;
            // Row id 0 keeps the deleted state out of the lookup above, so that a new row with a
            // reused id becomes a note of its own.
            c = {uid, 0, "", true, r.clock, r.base, id()};
            tables.put_current(c);
            write(std::move(r));
        }
    }

    // ---- the other machines' records ----

    // Records held back for a root this machine did not name: applied once
    // it does.
    void retry_held() {
        // Held records passed the clock limit in apply_records before they were stored, so it is
        // not checked again here.
        for (const SyncTables::Held& held : tables.held()) {
            std::string error;
            auto r = decode_record(held.record, held.machine, error);
            if (!r) {
                // A line that no longer decodes is let go, or it would be tried again in every
                // pass.
                tables.release(held.machine, held.sequence);
                continue;
            }
            if (apply(*r)) {
                tables.release(held.machine, held.sequence);
                ++report.applied;
            } else {
                waiting_roots.insert(r->path.root);
            }
        }
    }

    void tell_waiting_roots() {
        for (const std::string& root : waiting_roots)
            report.notices.push_back("Sync: notes under the root \"" + root +
                                     "\" wait until \"path_roots\" in the settings names it");
    }

    // The text that lost keeps a Current note of its own. Every machine
    // that sees the same two changes makes it by itself, under the same id
    // and clock, so that it is one note everywhere (its text names the path
    // as each machine stores it) and a later edit or deletion of it travels
    // as any other's.
    void keep_lost_text(const std::string& key, const std::string& what, const std::string& text,
                        const std::string& machine, std::uint64_t lost_clock) {
        const std::string uid =
            derived_uid(key + "\x1f" + machine + "\x1f" + std::to_string(lost_clock));
        // This also finds a conflict note that has since been deleted, so seeing the same conflict
        // again does not bring it back.
        if (currents.count(uid)) return;
        const std::string body = "Conflict: " + what + " from " + name_of(machine) + "\n\n" + text;
        // The state carries the clock and machine of the lost change and no record is written for
        // it. The next scan finds row and text equal to this state and stays silent, so machines
        // do not send each other their copies.
        SyncCurrentState state{uid,    tables.insert_current(body), body, false, lost_clock, 0,
                               machine};
        report.saved_current_notes.emplace_back(state.note_id, body);
        tables.put_current(state);
        currents[uid] = std::move(state);
        ++report.conflicts;
        report.tables_changed = true;
    }

    // Returns false only when the record names a root this machine does not have; the caller then
    // holds it. A record that loses or is already known counts as taken and returns true.
    bool apply(const SyncRecord& r) {
        load();
        // This comes before any writing, so that every change made here afterwards gets a clock
        // above the record's.
        clock.observe(r.clock);
        if (!r.machine_name.empty() && name_of(r.machine) != r.machine_name) {
            names[r.machine] = r.machine_name;
            tables.set_value("name." + r.machine, r.machine_name);
        }
        switch (r.kind) {
            case RecordKind::note:
                return apply_note(r);
            case RecordKind::group:
                return apply_group(r);
            case RecordKind::member:
                return apply_member(r);
            case RecordKind::current:
                return apply_current(r);
            case RecordKind::snapshot_end:
                return true;
        }
        return true;
    }

    // Suppose A and B both edit a note with clock 100, A at 110 and B at 120. A takes B's text and
    // keeps its own, since 110 is above B's base of 100. B keeps its text and saves A's, since its
    // own base of 100 is below 110. Both save the text of A under clock 110, hence under one id.
    bool apply_note(const SyncRecord& r) {
        const auto local = engine.config_.roots.to_local(r.path);
        if (!local) return false;  // waits until this machine names the root
        const std::string& path = *local;
        auto it = notes.find(path);
        SyncNoteState next{path, r.text.value_or(""), !r.text, r.clock, r.base, r.machine};
        // A deletion of a note unknown here leaves the tables alone, but its state is still stored
        // below, so that an older edit arriving later is seen to have lost.
        if (it == notes.end()) {
            if (r.text) {
                tables.write_note(path, *r.text);
                report.tables_changed = true;
                report.changed_paths.push_back(path);
            }
        } else {
            SyncNoteState& s = it->second;
            // This very change is already the state here, so meeting it twice changes nothing.
            if (s.clock == r.clock && s.machine == r.machine) return true;
            if (later(r.clock, r.machine, s.clock, s.machine)) {
                // The local text is lost only if its change was unknown to the sender, it still
                // exists and it differs. Had the sender edited on top of clock 110, its base would
                // be 110 and nothing would be saved.
                if (s.clock > r.base && !s.deleted && (!r.text || *r.text != s.note_text))
                    keep_lost_text(path_key(r.path), path, s.note_text, s.machine, s.clock);
                if (r.text) {
                    if (s.deleted || *r.text != s.note_text) tables.write_note(path, *r.text);
                } else if (!s.deleted) {
                    tables.remove_note(path);
                    // The membership is emptied with the clock of the deletion, so member records
                    // up to that clock are passed over by apply_member.
                    SyncMemberState none{path, "", r.clock};
                    tables.put_member(none);
                    members[path] = none;
                }
                report.tables_changed = true;
                report.changed_paths.push_back(path);
            } else {
                // The mirror case, where the arriving text loses. It is saved unless the local
                // change was already made on top of it; a losing deletion has no text to save.
                if (s.base < r.clock && r.text && (s.deleted || *r.text != s.note_text))
                    keep_lost_text(path_key(r.path), path, *r.text, r.machine, r.clock);
                return true;
            }
        }
        // Reached only when the record won or the path was new; the losing branch returns earlier
        // and leaves the state as it is.
        tables.put_note(next);
        notes[path] = std::move(next);
        return true;
    }

    bool apply_group(const SyncRecord& r) {
        auto it = groups.find(r.uid);
        // Groups keep no lost version: a record that is not newer than the state is simply passed
        // over.
        if (it != groups.end() && r.clock <= it->second.clock) return true;
        SyncGroupState next{r.uid, 0, r.text.value_or(""), !r.text, r.clock};
        const bool was_live = it != groups.end() && !it->second.deleted && it->second.group_id != 0;
        if (r.text) {
            if (was_live) {
                // A live group keeps its row, so its members stay attached to it.
                next.group_id = it->second.group_id;
            } else {
                // A group of the same name made on two machines is one group.
                auto same = tables.group_named(*r.text);
                next.group_id = same ? *same : tables.insert_group(*r.text);
                report.tables_changed = true;
                // Only a row made here is reported as added; joining a group that already had the
                // name is not.
                if (!same) report.added_groups.push_back(next.group_id);
            }
        } else if (was_live) {
            const std::int64_t group_id = it->second.group_id;
            // Marked first so that uid_of_group no longer finds this uid. The stored group is
            // removed only when no other live uid shares it.
            it->second.deleted = true;
            if (!uid_of_group(group_id)) {
                tables.remove_group(group_id);
                report.tables_changed = true;
                report.removed_groups.push_back(group_id);
                // The member states are left as they are. With their group deleted, group_id_of
                // gives nothing for them, and scan reads them as being in no group.
                for (const auto& [path, member] : members)
                    if (member.group_uid == r.uid) report.changed_paths.push_back(path);
            }
        }
        tables.put_group(next);
        groups[r.uid] = std::move(next);
        return true;
    }

    bool apply_member(const SyncRecord& r) {
        const auto local = engine.config_.roots.to_local(r.path);
        if (!local) return false;
        auto it = members.find(*local);
        // Only the newest membership counts, with no saved copy, since there is no text to lose.
        if (it != members.end() && r.clock <= it->second.clock) return true;
        tables.set_membership(*local,
                              r.group_uid.empty() ? std::nullopt : group_id_of(r.group_uid));
        // The uid is stored even when its group is not known here; group_id_of decides at each use
        // whether it names a live group.
        SyncMemberState next{*local, r.group_uid, r.clock};
        tables.put_member(next);
        members[*local] = std::move(next);
        report.tables_changed = true;
        report.changed_paths.push_back(*local);
        return true;
    }

    // Works as apply_note does, but by uid and with a local row to find: the state's note_id is
    // the only link between the shared note and the row here.
    bool apply_current(const SyncRecord& r) {
        auto it = currents.find(r.uid);
        SyncCurrentState next{r.uid, 0, r.text.value_or(""), !r.text, r.clock, r.base, r.machine};
        if (it == currents.end()) {
            if (r.text) {
                next.note_id = tables.insert_current(*r.text);
                report.tables_changed = true;
                report.saved_current_notes.emplace_back(next.note_id, *r.text);
            }
        } else {
            // The reference stays valid although keep_lost_text may add to currents, because an
            // unordered_map does not move its elements. The iterator may not survive that and is
            // not used afterwards.
            SyncCurrentState& s = it->second;
            if (s.clock == r.clock && s.machine == r.machine) return true;
            if (!later(r.clock, r.machine, s.clock, s.machine)) {
                if (s.base < r.clock && r.text && (s.deleted || *r.text != s.note_text))
                    keep_lost_text(r.uid, "Current note", *r.text, r.machine, r.clock);
                return true;
            }
            if (s.clock > r.base && !s.deleted && (!r.text || *r.text != s.note_text))
                keep_lost_text(r.uid, "Current note", s.note_text, s.machine, s.clock);
            // A deleted note that comes back has no row to update, so it gets a new one and with
            // it a new note_id.
            const bool stored_here = !s.deleted && s.note_id != 0;
            if (r.text) {
                if (stored_here) {
                    next.note_id = s.note_id;
                    if (*r.text != s.note_text) tables.update_current(s.note_id, *r.text);
                } else {
                    next.note_id = tables.insert_current(*r.text);
                }
                report.saved_current_notes.emplace_back(next.note_id, *r.text);
            } else if (stored_here) {
                tables.remove_current(s.note_id);
                report.removed_current_notes.push_back(s.note_id);
            }
            report.tables_changed = true;
        }
        tables.put_current(next);
        currents[r.uid] = std::move(next);
        return true;
    }

    // Applies the records of `read` past `position`, in order, one by one;
    // stops at a gap or a record that cannot be taken yet.
    bool apply_records(const LogRead& read, SyncPeerPosition& position, const std::string& file,
                       bool track_offset) {
        // The limit is this machine's wall time plus a day, shifted into clock form so that it
        // compares directly with the records.
        const std::uint64_t latest =
            HybridClock::from_wall(engine.config_.wall_ms() + kMaxClockAheadMs);
        for (std::size_t i = 0; i < read.records.size(); ++i) {
            const SyncRecord& r = read.records[i];
            if (r.kind == RecordKind::snapshot_end) break;
            // Records up to the position were taken before. This is what makes it harmless to read
            // a log from its start again, or to find the same record in both log and snapshot.
            if (r.sequence <= position.sequence) continue;
            // Only a log has to be without gaps; a snapshot leaves out replaced records, so its
            // numbers jump. With the position at 10 and a record numbered 13 next, the notice
            // names changes 11 to 12.
            if (r.sequence != position.sequence + 1 && track_offset) {
                report.notices.push_back(
                    "Sync: " + file + " lacks changes " + std::to_string(position.sequence + 1) +
                    " to " + std::to_string(r.sequence - 1) + "; waiting for its snapshot");
                return false;
            }
            // The check precedes apply, whose observe would otherwise pull this machine's clock
            // forward for good. The position stays before the record, so it is tried again in
            // later passes and goes through once the wall clock has caught up.
            if (r.clock > latest) {
                report.notices.push_back("Sync: skipped " + file + " from change " +
                                         std::to_string(r.sequence) +
                                         ": its clock is more than a day ahead");
                return false;
            }
            if (!apply(r)) {
                // Kept until the settings name the root; the rest goes on.
                std::string line = encode_record(r);
                // The text is held without the last byte that encode_record gives it, and
                // retry_held passes it to decode_record in this form.
                line.pop_back();
                tables.hold({r.machine, r.sequence, line});
                waiting_roots.insert(r.path.root);
            }
            ++report.applied;
            // Moves on for a held record too; from here on it lives in the held table and not in
            // the file.
            position.sequence = r.sequence;
            if (track_offset) {
                // Both ends of the last record taken are kept: the end tells where to read on, and
                // the start lets same_last_record check that the record is still there.
                position.record_start = i == 0 ? read.start_offset : read.ends[i - 1];
                position.log_offset = read.ends[i];
            }
        }
        return true;
    }

    // Whether the record the position ends with is still where it was: a
    // log compacted and grown back to the same size is not.
    static bool same_last_record(const fs::path& log, const std::string& machine,
                                 const SyncPeerPosition& position) {
        // Called only when the log's size equals log_offset, so reading from record_start covers
        // just the last record. Both its number and its end must match.
        LogRead read = read_log(log.string(), machine, position.record_start);
        return !read.records.empty() && read.records.front().sequence == position.sequence &&
               read.ends.front() == position.log_offset;
    }

    // Takes the snapshot first and then the log, so that a snapshot can fill the gap which
    // compaction left between the position and the log's first record.
    void apply_machine(const std::string& machine, const fs::path* log, const fs::path* snapshot) {
        // A machine met for the first time starts at sequence 0, so everything it has written is
        // taken.
        SyncPeerPosition position = tables.peer(machine).value_or(SyncPeerPosition{machine, 0, 0});
        const std::int64_t before = position.sequence;
        if (snapshot) {
            const std::string name = snapshot->filename().string();
            std::error_code error;
            if (fs::file_size(*snapshot, error) > kMaxFileBytes || error) {
                report.notices.push_back("Sync: skipped " + name + ": too large or unreadable");
                return;
            }
            // A snapshot without its closing line has not fully arrived; one
            // that holds nothing past the position is not read.
            const auto last = read_last_record(snapshot->string(), machine);
            // It stays empty when the snapshot is incomplete or brings nothing new, and the checks
            // below then pass on to the log.
            LogRead read;
            if (last && last->kind == RecordKind::snapshot_end &&
                last->sequence > position.sequence)
                read = read_log(snapshot->string(), machine, 0);
            if (!read.error.empty()) {
                report.notices.push_back("Sync: skipped " + name + ": " + read.error);
                return;
            }
            // The closing record is checked again on what was read in full, as the file may have
            // been replaced between the two reads.
            if (!read.records.empty() && read.records.back().kind == RecordKind::snapshot_end &&
                read.records.back().sequence > position.sequence) {
                const std::int64_t upto = read.records.back().sequence;
                // What was taken so far is saved. The log is left for a later pass, since its
                // records follow those of the snapshot that are still to come.
                if (!apply_records(read, position, name, false)) {
                    tables.put_peer(position);
                    return;
                }
                // The closing record's number counts for the whole snapshot. The offsets go to 0
                // because they belonged to the log as it was before, so it is read from its start.
                position.sequence = upto;
                position.log_offset = 0;
                position.record_start = 0;
            }
        }
        if (log) {
            const std::string name = log->filename().string();
            std::error_code error;
            const auto size = fs::file_size(*log, error);
            if (error || size > kMaxFileBytes) {
                report.notices.push_back("Sync: skipped " + name + ": too large or unreadable");
            } else if (static_cast<std::int64_t>(size) != position.log_offset ||
                       (position.log_offset > 0 && !same_last_record(*log, machine, position))) {
                // From the position when the log only grew; from its start
                // when it was compacted since (shorter, the same size with
                // other records, or other records at the position).
                const auto length = static_cast<std::int64_t>(size);
                // With 500 bytes read, a log now 300 long was compacted and is read from 0, while
                // one now 700 long is first tried from byte 500. An equal size gets here only if
                // the last record no longer matches.
                bool from_start = position.log_offset == 0 || length <= position.log_offset;
                LogRead read;
                if (!from_start) {
                    read = read_log(log->string(), machine, position.log_offset);
                    // A log compacted and grown past the old offset shows itself here: the bytes
                    // there do not parse, or the first record is not the next number.
                    from_start = !read.error.empty() ||
                                 (!read.records.empty() &&
                                  read.records.front().sequence != position.sequence + 1);
                }
                if (from_start) read = read_log(log->string(), machine, 0);
                // The result needs no check, because a stop has already put a notice in the report
                // and the position holds whatever was taken.
                apply_records(read, position, name, true);
                // Records before the damage have been applied; a later pass tries again from
                // there.
                if (!read.error.empty())
                    report.notices.push_back("Sync: skipped the rest of " + name + ": " +
                                             read.error);
            }
        }
        // A machine with nothing to take still gets a row the first time it is met.
        if (position.sequence != before || !tables.peer(machine)) tables.put_peer(position);
    }
};

// Carries out one pass: settles the machine id, opens its own log if needed, scans, applies,
// appends, and compacts when due. Any exception puts the counters back and leaves for the caller.
void SyncEngine::run(SyncTables& tables, SyncReport& report) {
    const std::int64_t sequence_before = next_sequence_;
    const std::uint64_t clock_before = clock_;
    try {
        if (machine_id_.empty()) {
            auto stored = tables.value("machine_id");
            if (stored && valid_machine_id(*stored)) {
                machine_id_ = *stored;
            } else {
                machine_id_ = random_hex(16);
                tables.set_value("machine_id", machine_id_);
            }
        }
        const fs::path folder = fs::u8path(config_.folder);
        std::error_code error;
        if (!fs::is_directory(folder, error))
            throw std::runtime_error("the sync folder " + config_.folder + " is not a folder");
        const fs::path own_log = folder / log_name(machine_id_);
        const fs::path own_snapshot = folder / snapshot_name(machine_id_);

        // The braces fill the fields in the order they are declared; loaded keeps its default, so
        // no state is read until scan or apply asks for it.
        Own own{*this, tables, report, HybridClock(clock_), {}, {}, {}, {}, {}, {}, {}};
        if (auto stored = tables.value("clock")) own.clock.observe(std::stoull(*stored));

        // Done in the first pass and again after a failed one, since the files may then hold more
        // than the members say.
        if (!log_opened_) {
            // What this machine wrote before: a last record cut short by a
            // crash is dropped, and numbering goes on after the last whole one.
            std::int64_t last = 0;
            if (fs::exists(own_snapshot, error)) {
                LogRead snapshot = read_log(own_snapshot.string(), machine_id_, 0);
                if (!snapshot.records.empty()) last = snapshot.records.back().sequence;
            }
            if (fs::exists(own_log, error)) {
                LogRead read = read_log(own_log.string(), machine_id_, 0);
                for (const SyncRecord& r : read.records) {
                    last = std::max(last, r.sequence);
                    own.clock.observe(r.clock);
                }
                log_records_ = static_cast<std::int64_t>(read.records.size());
                if (fs::file_size(own_log, error) != static_cast<std::uintmax_t>(read.end_offset))
                    fs::resize_file(own_log, static_cast<std::uintmax_t>(read.end_offset));
            }
            // The stored number can be above what the files show, for example when the log was
            // removed. The higher one counts, because readers skip a number they have already
            // passed.
            if (auto stored = tables.value("sequence"))
                last = std::max<std::int64_t>(last, std::stoll(*stored));
            next_sequence_ = last + 1;
            log_opened_ = true;
        }

        const std::string mark = tables.change_mark();
        // A mark not stored yet compares as different, so the first pass always scans.
        if (tables.value("scan_mark") != mark) own.scan();

        own.retry_held();
        const FolderFiles files = list_folder(folder, machine_id_);
        for (const std::string& name : files.foreign)
            report.notices.push_back("Sync: skipped " + name + ": not a pathwick sync file");
        std::vector<std::string> machines;
        for (const auto& [machine, file] : files.logs) machines.push_back(machine);
        // A machine whose log has not arrived is still read from its snapshot; one that has both
        // files is listed once.
        for (const auto& [machine, file] : files.snapshots)
            if (!files.logs.count(machine)) machines.push_back(machine);
        for (const std::string& machine : machines) {
            auto log = files.logs.find(machine);
            auto snapshot = files.snapshots.find(machine);
            own.apply_machine(machine, log == files.logs.end() ? nullptr : &log->second,
                              snapshot == files.snapshots.end() ? nullptr : &snapshot->second);
        }

        own.tell_waiting_roots();
        // Written after applying, so a failure while reading others leaves the log untouched.
        // Clock and number are stored after the append.
        if (!own.written.empty()) {
            std::string bytes;
            for (const SyncRecord& r : own.written) bytes += encode_record(r);
            append_to_file(own_log, bytes);
            log_records_ += static_cast<std::int64_t>(own.written.size());
        }
        clock_ = own.clock.last();
        tables.set_value("clock", std::to_string(clock_));
        tables.set_value("sequence", std::to_string(next_sequence_ - 1));
        // The mark is taken after this pass has made its own changes to the tables, so that these
        // alone do not cause the next pass to scan.
        tables.set_value("scan_mark", tables.change_mark());

        if (log_records_ > config_.compact_after) {
            // The latest record of each thing, from the old snapshot and the
            // log; written whole beside the folder's files and renamed in.
            std::map<std::string, SyncRecord> latest;
            const auto key = [](const SyncRecord& r) {
                // The kind is part of the key because a note and its membership share one path;
                // without it one would push out the other. Deletions are kept as the latest record
                // of their thing.
                return std::to_string(static_cast<int>(r.kind)) + "\x1e" +
                       (r.uid.empty() ? path_key(r.path) : r.uid);
            };
            // The snapshot is read before the log, so that the newer record replaces the older one
            // in the map.
            for (const fs::path& file : {own_snapshot, own_log}) {
                if (!fs::exists(file, error)) continue;
                for (SyncRecord& r : read_log(file.string(), machine_id_, 0).records)
                    if (r.kind != RecordKind::snapshot_end) latest[key(r)] = std::move(r);
            }
            std::vector<const SyncRecord*> kept;
            for (const auto& [k, r] : latest) kept.push_back(&r);
            // The map is ordered by key, but readers skip numbers at or below their position: with
            // change 7 before change 3, the latter would be lost.
            std::sort(kept.begin(), kept.end(), [](const SyncRecord* a, const SyncRecord* b) {
                return a->sequence < b->sequence;
            });
            std::string bytes;
            for (const SyncRecord* r : kept) bytes += encode_record(*r);
            SyncRecord end;
            end.machine = machine_id_;
            end.machine_name = config_.machine_name;
            // Readers move their position to this number, and the next log record follows it
            // directly, so they see no gap.
            end.sequence = next_sequence_ - 1;
            end.kind = RecordKind::snapshot_end;
            bytes += encode_record(end);
            const fs::path temporary = folder / ("." + snapshot_name(machine_id_) + ".pwtmp");
            // A file left by an interrupted compaction has to go first, since append_to_file would
            // add to it.
            fs::remove(temporary, error);
            append_to_file(temporary, bytes);
            // The log is emptied only once the snapshot is in place. If the program stops between
            // the two steps, the records exist in both files and readers skip the second copy by
            // number; the other order could lose them.
            fs::rename(temporary, own_snapshot);
            fs::resize_file(own_log, 0);
            log_records_ = 0;
        }
    } catch (...) {
        // If next_sequence_ was 41 and records 41 to 43 reached the log before the failure, it
        // returns to 41 here. Clearing log_opened_ makes the next pass read the log again and
        // continue at 44, so no number is used twice.
        next_sequence_ = sequence_before;
        clock_ = clock_before;
        log_opened_ = false;
        throw;
    }
}

}  // namespace pathwick::sync
