// The export's JSON: how each kind of stored value is written so that its
// bytes survive, that the same rows give the same bytes, and the file it
// writes (private, whole or not at all).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/notes_files/file_write.h"
#include "app/notes_files/notes_export.h"
#include "support/temp_home.h"
#ifndef _WIN32
#include <sys/stat.h>

#include "support/file_size_limit.h"
#include "support/ordinary_user.h"
#endif

namespace pathwick {
namespace {

using nlohmann::ordered_json;

// Keeps the export in memory, so a test can compare or parse its bytes without a file or a
// database.
std::string exported(const StoredTables& tables) {
    std::ostringstream out;
    write_export(tables, out);
    return out.str();
}

TEST(NotesExport, EveryKindOfStoredValueKeepsItsBytes) {
    // A JSON string holds Unicode only, so text that is not UTF-8 goes into an object whose one
    // key names the kind, with two hex digits for each byte: FF, '/' and 'a' become "ff2f61". A
    // blob takes this form even when its bytes are ASCII, which keeps it apart from text. Its
    // literal needs the length 2, because without it the string would end at the leading NUL.
    const struct {
        const char* name;
        SqlValue value;
        ordered_json written;
    } cases[] = {
        {"utf8 text", std::string("/home/ü/\"quoted\"\nline"), "/home/ü/\"quoted\"\nline"},
        {"empty text", std::string(), ""},
        {"null", nullptr, nullptr},
        {"whole number", std::int64_t{9223372036854775807}, 9223372036854775807},
        {"real", 2.5, 2.5},
        {"text that is not utf8", std::string("\xff/a"), {{"text_hex", "ff2f61"}}},
        {"overlong utf8", std::string("\xc0\xaf"), {{"text_hex", "c0af"}}},
        {"utf16 surrogate", std::string("\xed\xa0\x80"), {{"text_hex", "eda080"}}},
        {"cut short", std::string("a\xe2\x82"), {{"text_hex", "61e282"}}},
        {"blob", SqlBlob{std::string("\0a", 2)}, {{"blob_hex", "0061"}}},
        {"empty blob", SqlBlob{}, {{"blob_hex", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoredTables tables;
        tables.notes.push_back({std::int64_t{1}, c.value, std::string("n")});
        // Parsing first makes the comparison one of values, however a character was escaped, and
        // output that is not JSON throws here.
        const ordered_json document = ordered_json::parse(exported(tables));
        EXPECT_EQ(document["notes"][0]["file_path"], c.written);
    }
}

TEST(NotesExport, TheSameRowsGiveTheSameBytesWithKeysInAFixedOrder) {
    StoredTables tables;
    tables.notes = {{std::int64_t{1}, std::string("/a"), std::string("one")},
                    {std::int64_t{2}, std::string("/b"), std::string(10 * 1024 * 1024, 'x')}};
    tables.groups = {{std::int64_t{1}, std::string("Ungrouped")},
                     {std::int64_t{2}, std::string("Ungrouped")}};
    tables.memberships = {{std::int64_t{1}, std::string("/a"), std::int64_t{2}}};
    tables.current_notes = {{std::int64_t{1}, std::string("now")}};
    const std::string first = exported(tables);
    EXPECT_EQ(exported(tables), first);

    // An ordered_json keeps members in the order they were read; the plain json type would sort
    // them and hide a change of order.
    const ordered_json document = ordered_json::parse(first);
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "notes", "groups", "memberships",
                                              "current_notes"}));
    EXPECT_EQ(document["format"], kExportFormat);
    EXPECT_EQ(document["version"], kExportVersion);
    EXPECT_EQ(document["notes"][1]["note_text"].get<std::string>().size(), 10u * 1024 * 1024);
    EXPECT_EQ(document["memberships"][0].dump(), R"({"id":1,"file_path":"/a","group_id":2})");
}

TEST(NotesExport, TheFileIsPrivateAndAFailedExportLeavesNothing) {
    const testkit::TempHome home;
    const std::filesystem::path folder = home.root() / "data";
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = home.root() / "notes.json";
    // The folder exists but holds no database. That counts as an export without rows and succeeds,
    // so the file equals what write_export gives for empty tables.
    ASSERT_EQ(export_notes(folder.string(), file.string()), 0);
    std::ifstream written(file);
    std::ostringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), exported({}));
#ifndef _WIN32
    // Windows has no modes: a file in the user's profile is private by its ACL.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

    // The target's folder is missing: the export returns 1 and does not create it, so a mistyped
    // path leaves nothing behind.
    const std::filesystem::path nowhere = home.root() / "missing" / "notes.json";
    EXPECT_EQ(export_notes(folder.string(), nowhere.string()), 1);
    EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path()));
    // The database was not made by an export.
    EXPECT_FALSE(std::filesystem::exists(folder / "pathwick.db"));
}

#ifndef _WIN32
std::string text_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory iterator gives names in no fixed order, so they are sorted to compare as a whole
// list; a leftover temporary file then shows as an extra entry.
std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found(std::filesystem::directory_iterator(folder), {});
    std::sort(found.begin(), found.end());
    return found;
}

// A file is replaced by a new one of our own: a write cut short leaves the
// old file whole and no new file beside it; the mode is the owner's alone or
// the replaced file's, as asked.
TEST(FileWrite, AReplacedFileIsWholeOrUntouched) {
    namespace fs = std::filesystem;
    const testkit::TempHome home;
    const fs::path folder = home.root() / "files";
    fs::create_directories(folder);
    const fs::path file = folder / "kept.json";
    // The mask 07777 drops the file type from st_mode and keeps the permission, set-id and sticky
    // bits, so 0640 compares as written.
    const auto mode = [](const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    {
        std::ofstream(file) << "old";
        fs::permissions(file, fs::perms(0640));
        // The text of 8192 bytes is twice this limit, so the write can begin but not finish. The
        // block ends the limit's life before the writes that must succeed.
        const testkit::FileSizeLimit limit(4096);
        EXPECT_THROW(write_file_safely(file.string(), std::string(8192, 'x'), FileMode::kept),
                     FileWriteError);
    }
    EXPECT_EQ(text_of(file), "old");
    EXPECT_EQ(entries(folder), std::vector<fs::path>{file});

    write_file_safely(file.string(), "new", FileMode::kept);
    EXPECT_EQ(text_of(file), "new");
    EXPECT_EQ(mode(file), 0640u);
    write_file_safely(file.string(), "private", FileMode::owner_only);
    EXPECT_EQ(mode(file), 0600u);

    // Read-only to the user who writes: refused, as `>` refuses it.
    fs::permissions(file, fs::perms(0440));
    {
        // Root passes permission checks, so 0440 refuses only an ordinary user. Putting a new file
        // in place by a rename asks for write access to the folder, not to the old file, so the
        // refusal needs a check of the old file itself.
        const testkit::AsOrdinaryUser user(home.root(), {folder, file});
        EXPECT_THROW(write_file_safely(file.string(), "theirs", FileMode::kept), FileWriteError);
    }
    EXPECT_EQ(text_of(file), "private");
    fs::permissions(file, fs::perms(0600));

    // With no old file there is no mode to keep, so the umask decides: 0666 without the bits of
    // 027 is 0640. The umask belongs to the whole process, so it is put back right after the
    // write.
    const mode_t mask = ::umask(027);
    const fs::path fresh = folder / "fresh.json";
    write_file_safely(fresh.string(), "fresh", FileMode::kept);
    ::umask(mask);
    EXPECT_EQ(mode(fresh), 0640u);
    EXPECT_EQ(entries(folder), (std::vector<fs::path>{fresh, file}));
}

// Each new file beside a name is another, made by us: a link planted where
// one might be expected is never followed.
TEST(FileWrite, ANewFileBesideANameIsExclusiveAndPrivate) {
    namespace fs = std::filesystem;
    const testkit::TempHome home;
    const fs::path file = home.root() / "backup.db";
    const std::string first = new_file_beside(file.string());
    // The first call has already created its file, so the second must settle on another name.
    const std::string second = new_file_beside(file.string());
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        EXPECT_EQ(fs::path(made).parent_path(), home.root());
        EXPECT_TRUE(fs::path(made).filename().string().starts_with("backup.db.")) << made;
        // symlink_status looks at the entry itself; status would follow a link and report its
        // target as a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(made))) << made;
        EXPECT_EQ(fs::file_size(made), 0u);
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_THROW(new_file_beside((home.root() / "missing" / "backup.db").string()), FileWriteError);
}
#endif

}  // namespace
}  // namespace pathwick
