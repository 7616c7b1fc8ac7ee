#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pathwick::sync {

// A path as it travels: under a named root, relative to it with "/" between
// its names (`root` set), or else exactly as stored (`root` empty).
struct TravelPath {
    std::string root;
    std::string path;
    bool operator==(const TravelPath&) const = default;
};

enum class RecordKind { note, group, member, current, snapshot_end };

// One change, as one machine wrote it to its own log. Each record stands
// alone: a reader needs nothing before it to check or understand it.
struct SyncRecord {
    std::string machine;        // the writer's id (the file's)
    std::string machine_name;   // what the user calls it
    std::int64_t sequence = 0;  // 1, 2, ... in the writer's log; the last
                                // one a snapshot holds, for snapshot_end
    std::uint64_t clock = 0;    // the change's hybrid clock
    std::uint64_t base = 0;     // the clock of what it replaced on the writer, 0 for none
    RecordKind kind = RecordKind::note;
    TravelPath path;                  // note, member
    std::string uid;                  // group, current
    std::optional<std::string> text;  // note text, group name, Current note; none: deleted
    std::string group_uid;            // member: the group, empty for none
    bool operator==(const SyncRecord&) const = default;
};

// Limits on what is read from the folder, which anyone's files may reach.
inline constexpr std::size_t kMaxRecordBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxTextBytes = 1024 * 1024;
inline constexpr std::size_t kMaxPathBytes = 8192;
inline constexpr std::size_t kMaxNameBytes = 64;

// A machine id: 16 lower-case hexadecimal digits.
bool valid_machine_id(std::string_view id);
// A group's or Current note's id: 32 lower-case hexadecimal digits.
bool valid_uid(std::string_view uid);
// A root's name: 1 to 64 of letters, digits, "_", "-" and ".".
bool valid_root_name(std::string_view name);
// A path under a root: names joined by "/", none of them empty, "." or "..",
// no "\\", ":" or NUL; empty for the root itself.
bool valid_relative_path(std::string_view path);

std::uint32_t crc32(std::string_view bytes);

// One line: the checksum of the payload in 8 hexadecimal digits, a space,
// the payload (JSON), a newline.
std::string encode_record(const SyncRecord& record);
// The record of one line without its newline, checked field by field;
// nothing, with `error` saying why, when anything is wrong.
std::optional<SyncRecord> decode_record(std::string_view line, const std::string& machine,
                                        std::string& error);

// What reading a log or snapshot from an offset gave: its whole records in
// order, where each one ends, and where the last whole one ends. A last line
// that has not fully arrived is left for later; a record that is wrong stops
// the read there, with `error` saying what and where.
struct LogRead {
    std::int64_t start_offset = 0;  // where the read began
    std::vector<SyncRecord> records;
    std::vector<std::int64_t> ends;
    std::int64_t end_offset = 0;
    std::string error;
};
LogRead read_log(const std::string& file, const std::string& machine, std::int64_t offset);
// The file's last record, when its last line is whole and right: for a look
// at whether a snapshot is complete and new without reading all of it.
std::optional<SyncRecord> read_last_record(const std::string& file, const std::string& machine);

}  // namespace pathwick::sync
