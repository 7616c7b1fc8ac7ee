/*
 * Turns change records into checksummed JSON lines and back, and reads such lines from log and
 * snapshot files. encode_record builds a line; decode_record takes one apart and passes nothing on
 * until the checksum, the fields and the set of field names have been checked. read_log walks a
 * file from a byte offset and read_last_record looks at its tail, both handing each line to
 * decode_record. Writing and reading must therefore change together: a field or kind added on one
 * side is refused by the other.
 */
#include "sync/sync_record.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace pathwick::sync {
namespace {

// Upper-case digits are refused, so an id has a single spelling and ids can be compared as plain
// strings.
bool lower_hex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The order must follow RecordKind: encode_record indexes this array with the enum's value, and
// decode_record casts the index it finds back to the enum. The names themselves are stored in the
// files.
constexpr std::array<const char*, 5> kKindNames = {"note", "group", "member", "current", "end"};

// The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 names, pass; as negative
// chars they would count as below 0x20.
bool no_control_characters(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

// One entry for each byte value, for the reflected CRC-32 polynomial: eight shifts, with the
// polynomial mixed in whenever a 1 bit falls out. For 128 the bit falls out on the eighth shift,
// so its entry is 0xEDB88320 itself.
std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

}  // namespace

bool valid_machine_id(std::string_view id) {
    return lower_hex(id, 16);
}
bool valid_uid(std::string_view uid) {
    return lower_hex(uid, 32);
}

bool valid_root_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    // The dot is an allowed character, so the two special directory names have to be ruled out
    // separately.
    return name != "." && name != "..";
}

bool valid_relative_path(std::string_view path) {
    if (path.empty()) return true;
    if (path.size() > kMaxPathBytes) return false;
    std::size_t start = 0;
    // Takes the names between slashes one at a time. "/a", "a//b" and "a/" each yield an empty
    // name, so absolute paths, doubled slashes and trailing slashes all fail on that one test.
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view name = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (name.empty() || name == "." || name == "..") return false;
        for (char c : name) {
            if (c == '\\' || c == ':' || c == '\0') return false;
        }
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// The usual CRC-32, with all bits inverted before and after: "123456789" gives cbf43926 and empty
// input gives 0. The table is built on the first call.
std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = crc_table();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string encode_record(const SyncRecord& record) {
    nlohmann::ordered_json json;
    json["v"] = 1;
    json["m"] = record.machine;
    json["n"] = record.machine_name;
    json["s"] = record.sequence;
    json["k"] = kKindNames[static_cast<std::size_t>(record.kind)];
    // A closing record describes no change, so it has no clock; decode_record would refuse these
    // two fields on it as unknown.
    if (record.kind != RecordKind::snapshot_end) {
        json["h"] = record.clock;
        json["b"] = record.base;
    }
    switch (record.kind) {
        case RecordKind::note:
        case RecordKind::member:
            // The root is left out when empty, since a reader takes its absence to mean a path
            // exactly as stored and refuses an empty root name.
            if (!record.path.root.empty()) json["r"] = record.path.root;
            json["p"] = record.path.path;
            break;
        case RecordKind::group:
        case RecordKind::current:
            json["u"] = record.uid;
            break;
        case RecordKind::snapshot_end:
            break;
    }
    if (record.kind == RecordKind::member) json["g"] = record.group_uid;
    // A missing "x" means deleted, while an empty note is written as an empty "x"; the two must
    // stay distinct.
    if (record.kind != RecordKind::member && record.kind != RecordKind::snapshot_end &&
        record.text) {
        json["x"] = *record.text;
    }
    // dump escapes newlines inside strings, so the payload stays on one line and read_log can
    // split the file at raw newlines. It throws if a string is not valid UTF-8.
    const std::string payload = json.dump();
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08x", crc32(payload));
    return std::string(checksum) + " " + payload + "\n";
}

// The checks run from cheap to costly: length, shape and checksum come before the JSON is parsed.
// The first failure ends the work, and `error` is left untouched on success.
std::optional<SyncRecord> decode_record(std::string_view line, const std::string& machine,
                                        std::string& error) {
    const auto fail = [&error](std::string why) -> std::optional<SyncRecord> {
        error = std::move(why);
        return std::nullopt;
    };
    if (line.size() > kMaxRecordBytes) return fail("a record is too long");
    // Ten bytes is the least possible: eight digits, the space and one byte of payload.
    if (line.size() < 10 || line[8] != ' ' || !lower_hex(line.substr(0, 8), 8))
        return fail("a record has no checksum");
    const std::string_view payload = line.substr(9);
    char expected[9];
    std::snprintf(expected, sizeof expected, "%08x", crc32(payload));
    if (line.substr(0, 8) != expected) return fail("a record's checksum does not match");

    // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
    // tests.
    nlohmann::json json = nlohmann::json::parse(payload, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return fail("a record is not a JSON object");

    SyncRecord record;
    const auto text_field = [&json](const char* key, std::string& out) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    // Takes whole numbers from 0 to INT64_MAX, so clocks, though unsigned in the record, keep to
    // the signed 64-bit range too. The parser stores non-negative and negative numbers as
    // different types, hence the two branches.
    const auto number_field = [&json](const char* key, auto& out) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer()) return false;
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            if (value > static_cast<std::uint64_t>(INT64_MAX)) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(value);
        } else {
            const auto value = it->get<std::int64_t>();
            if (value < 0) return false;
            out = static_cast<std::remove_reference_t<decltype(out)>>(value);
        }
        return true;
    };

    int version = 0;
    if (!number_field("v", version) || version != 1) return fail("a record of an unknown version");
    // The caller says whose file this is, so a file copied under another machine's name is refused
    // at its first record.
    if (!text_field("m", record.machine) || record.machine != machine)
        return fail("a record names another machine");
    if (!text_field("n", record.machine_name) || record.machine_name.size() > kMaxNameBytes ||
        !no_control_characters(record.machine_name))
        return fail("a record's machine name is not valid");
    if (!number_field("s", record.sequence) || record.sequence < 1)
        return fail("a record's number is not valid");
    std::string kind;
    if (!text_field("k", kind)) return fail("a record has no kind");
    std::size_t kind_index = 0;
    while (kind_index < kKindNames.size() && kind != kKindNames[kind_index]) ++kind_index;
    if (kind_index == kKindNames.size()) return fail("a record of an unknown kind");
    record.kind = static_cast<RecordKind>(kind_index);

    // Grows as fields are checked for this kind; whatever is still missing from it at the end
    // makes the record fail.
    std::vector<std::string> allowed = {"v", "m", "n", "s", "k"};
    if (record.kind != RecordKind::snapshot_end) {
        // A change must be later than what it replaced: clock 7 with base 5 or 0 passes, clock 7
        // with base 7 does not.
        if (!number_field("h", record.clock) || record.clock == 0 ||
            !number_field("b", record.base) || record.base >= record.clock)
            return fail("a record's clock is not valid");
        allowed.insert(allowed.end(), {"h", "b"});
    }
    if (record.kind == RecordKind::note || record.kind == RecordKind::member) {
        if (json.contains("r")) {
            if (!text_field("r", record.path.root) || !valid_root_name(record.path.root))
                return fail("a record's root name is not valid");
            allowed.push_back("r");
        }
        if (!text_field("p", record.path.path) || record.path.path.size() > kMaxPathBytes ||
            record.path.path.find('\0') != std::string::npos)
            return fail("a record's path is not valid");
        // Without a root the path is taken as stored and need only be non-empty; with one it must
        // be relative, and empty then means the root itself.
        if (record.path.root.empty() ? record.path.path.empty()
                                     : !valid_relative_path(record.path.path))
            return fail("a record's path is not valid");
        allowed.push_back("p");
    }
    if (record.kind == RecordKind::group || record.kind == RecordKind::current) {
        if (!text_field("u", record.uid) || !valid_uid(record.uid))
            return fail("a record's id is not valid");
        allowed.push_back("u");
    }
    if (record.kind == RecordKind::member) {
        if (!text_field("g", record.group_uid) ||
            (!record.group_uid.empty() && !valid_uid(record.group_uid)))
            return fail("a record's group is not valid");
        allowed.push_back("g");
    } else if (record.kind != RecordKind::snapshot_end && json.contains("x")) {
        std::string text;
        if (!text_field("x", text) || text.size() > kMaxTextBytes)
            return fail("a record's text is not valid");
        // A group needs a name, held to the shorter path limit, while a note's text may be empty.
        if (record.kind == RecordKind::group && (text.empty() || text.size() > kMaxPathBytes))
            return fail("a record's group name is not valid");
        record.text = std::move(text);
        allowed.push_back("x");
    }
    // Catches fields that belong to another kind, such as "x" on a member, as well as wholly new
    // ones. Adding a field thus makes readers with this code refuse the record.
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            return fail("a record has an unknown field");
    }
    return record;
}

// The offset must be the start of a line, such as an earlier end_offset; from mid-line the first
// piece would fail its checks. Records read before a bad one are still returned, and end_offset
// then points at the bad line, so a later read from there meets it again. An offset at the end of
// the file gives no records and no error.
LogRead read_log(const std::string& file, const std::string& machine, std::int64_t offset) {
    LogRead read;
    read.start_offset = offset;
    read.end_offset = offset;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        read.error = "it cannot be read";
        return read;
    }
    in.seekg(offset);
    if (!in) return read;
    std::string pending;
    std::vector<char> chunk(1 << 20);
    std::int64_t line_start = offset;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // still count, so they are handled before the loop tests the stream again.
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        pending.append(chunk.data(), static_cast<std::size_t>(got));
        std::size_t from = 0;
        for (;;) {
            const std::size_t newline = pending.find('\n', from);
            if (newline == std::string::npos) break;
            const std::string_view line(pending.data() + from, newline - from);
            std::string error;
            auto record = decode_record(line, machine, error);
            if (!record) {
                read.error = error + " (at byte " + std::to_string(line_start) + ")";
                return read;
            }
            // The newline counts too: a 50-byte line starting at 100 ends at 151, where the next
            // one starts.
            line_start += static_cast<std::int64_t>(newline - from + 1);
            read.records.push_back(std::move(*record));
            // Kept in step with `records`, so a caller can stop after one of them and know where
            // to resume.
            read.ends.push_back(line_start);
            read.end_offset = line_start;
            from = newline + 1;
        }
        // Only the unfinished line stays, to be completed by the next chunk; a long record may
        // need several. The views into `pending` are no longer in use here.
        pending.erase(0, from);
        // Bounds the memory used on a file without newlines, which would otherwise gather in
        // `pending` whole.
        if (pending.size() > kMaxRecordBytes) {
            read.error = "a record is too long (at byte " + std::to_string(line_start) + ")";
            return read;
        }
    }
    return read;
}

std::optional<SyncRecord> read_last_record(const std::string& file, const std::string& machine) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    // The last record of a snapshot is its short closing line.
    const std::streamoff tail = std::min<std::streamoff>(size, 4096);
    std::string bytes(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(bytes.data(), tail);
    // An empty file and one whose last line is still arriving both end here.
    if (!in || bytes.empty() || bytes.back() != '\n') return std::nullopt;
    // Without its closing newline, the search below finds the one that ends the line before.
    bytes.pop_back();
    const std::size_t start = bytes.rfind('\n');
    // The last line began before the tail, so only part of it was read. With 10000 bytes the tail
    // starts at 5904; in a file of 4096 bytes or fewer, no newline just means a single line.
    if (start == std::string::npos && tail < size) return std::nullopt;
    std::string error;
    // The reason for a failure is dropped, and the record may be of any kind, so the caller must
    // check for snapshot_end itself.
    return decode_record(std::string_view(bytes).substr(start == std::string::npos ? 0 : start + 1),
                         machine, error);
}

}  // namespace pathwick::sync
