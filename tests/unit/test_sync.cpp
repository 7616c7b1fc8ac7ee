// Syncing through a shared folder: the clock, the record format and its
// checks, logs that have arrived in part, named roots, and two or three
// machines (databases of their own) over one folder: changes travel, a
// change made on both sides keeps both texts, deletions travel, other files
// are never applied, a machine that starts late catches up from snapshots,
// and a pass killed while applying leaves nothing half applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/database.h"
#include "support/case_name.h"
#ifndef _WIN32
#include "support/child_process.h"
#endif
#include "support/fixture_db.h"
#include "support/temp_home.h"
#include "support/waiting.h"
#include "sync/hlc.h"
#include "sync/path_roots.h"
#include "sync/sync_engine.h"
#include "sync/sync_record.h"

namespace pathwick::sync {
namespace {

namespace fs = std::filesystem;
using testkit::FixtureDb;

// ---------------------------------------------------------------- clock

TEST(HybridClock, StaysAheadOfEverythingItMadeOrSaw) {
    HybridClock clock;
    const std::uint64_t a = clock.tick(1000);
    EXPECT_EQ(HybridClock::wall_of(a), 1000u);
    // The wall clock going back does not take the clock back.
    const std::uint64_t b = clock.tick(900);
    // The wall time given fell from 1000 to 900, so the wall part stays at 1000 and the rise comes
    // from the counter below it.
    EXPECT_GT(b, a);
    EXPECT_EQ(HybridClock::wall_of(b), 1000u);
    // Another machine ahead of us: our next change comes after its.
    const std::uint64_t remote = HybridClock::from_wall(5000) + 7;
    clock.observe(remote);
    const std::uint64_t c = clock.tick(1001);
    EXPECT_GT(c, remote);
    // The wall clock passing everything: back to the wall clock.
    EXPECT_EQ(clock.tick(6000), HybridClock::from_wall(6000));
}

// ---------------------------------------------------------------- records

const std::string kMachine = "0123456789abcdef";
// A uid has 32 hex digits, twice as many as a machine id.
const std::string kUid = "0123456789abcdef0123456789abcdef";

// Fills in just the fields that go with the kind: a member has a path and a group_uid, but no uid
// and no text. The codec test compares whole records, so a field set here that the encoder does
// not write for that kind would make it fail.
SyncRecord sample(RecordKind kind) {
    SyncRecord r;
    r.machine = kMachine;
    r.machine_name = "laptop";
    r.sequence = 3;
    // The clock has to be greater than the base, as the decoder refuses a record where the two are
    // equal. A snapshot_end is the exception and carries zero for both.
    r.clock = HybridClock::from_wall(1700000000000) + 2;
    r.base = HybridClock::from_wall(1600000000000);
    r.kind = kind;
    if (kind == RecordKind::note || kind == RecordKind::member)
        r.path = {"projects", "pathwick/README.md"};
    if (kind == RecordKind::group || kind == RecordKind::current) r.uid = kUid;
    if (kind == RecordKind::member) r.group_uid = kUid;
    if (kind == RecordKind::note || kind == RecordKind::current)
        r.text = "line one\nline \"two\" é";
    if (kind == RecordKind::group) r.text = "Work";
    if (kind == RecordKind::snapshot_end) r.clock = r.base = 0;
    return r;
}

TEST(SyncRecordCodec, EveryKindReadsBackAsWritten) {
    for (RecordKind kind : {RecordKind::note, RecordKind::group, RecordKind::member,
                            RecordKind::current, RecordKind::snapshot_end}) {
        const std::string line = encode_record(sample(kind));
        ASSERT_EQ(line.back(), '\n');
        std::string error;
        // The decoder takes a line without its newline, so the last byte is cut off. It also takes
        // the id of the machine the line is expected from.
        auto back =
            decode_record(std::string_view(line).substr(0, line.size() - 1), kMachine, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, sample(kind));
    }
    // A deletion has no text, and says so.
    SyncRecord deleted = sample(RecordKind::note);
    deleted.text.reset();
    // An empty root name means that the path travels as it is spelled. Backslashes are accepted
    // here, while under a named root they are refused, and they also have to survive the JSON
    // escaping.
    deleted.path = {"", "C:\\Users\\me\\notes.txt"};
    const std::string line = encode_record(deleted);
    std::string error;
    EXPECT_EQ(decode_record(std::string_view(line).substr(0, line.size() - 1), kMachine, error),
              deleted);
}

// A line of `payload` with its right checksum.
std::string with_checksum(const std::string& payload) {
    // Eight hex digits and the closing NUL.
    char checksum[9];
    // Padded with zeros, so a small checksum still fills eight digits and the payload starts at
    // index 9.
    std::snprintf(checksum, sizeof checksum, "%08x", crc32(payload));
    return std::string(checksum) + " " + payload;
}

// The field why is a part of the expected message, not all of it.
struct RefusedLine {
    const char* name;
    std::string line;
    const char* why;
};

// The lines built with with_checksum() have a correct checksum, so they get past that check and
// are refused for what their payload says.
TEST(SyncRecordCodec, RefusesWhatIsWrongOrDangerous) {
    const std::string good = encode_record(sample(RecordKind::note));
    std::string flipped = good.substr(0, good.size() - 1);
    // Index 20 lies behind the eight checksum digits and the space, so the payload changes and the
    // checksum does not. The choice of letter makes sure that the byte really differs from what
    // was there.
    flipped[20] = flipped[20] == 'a' ? 'b' : 'a';
    // The start of a valid note record, left open after a comma. Each case that uses it adds its
    // own path fields and the closing brace.
    const std::string head =
        R"({"v":1,"m":")" + kMachine + R"(","n":"x","s":1,"k":"note","h":10,"b":0,)";
    const std::vector<RefusedLine> cases = {
        {"changed_byte", flipped, "checksum does not match"},
        {"no_checksum", head + R"("p":"/a"})", "no checksum"},
        {"not_json", with_checksum("{nope"), "not a JSON object"},
        {"other_machine",
         with_checksum(
             R"({"v":1,"m":"ffffffffffffffff","n":"x","s":1,"k":"note","h":10,"b":0,"p":"/a"})"),
         "another machine"},
        {"version_two",
         with_checksum(R"({"v":2,"m":")" + kMachine +
                       R"(","n":"x","s":1,"k":"note","h":10,"b":0,"p":"/a"})"),
         "unknown version"},
        {"unknown_kind",
         with_checksum(R"({"v":1,"m":")" + kMachine +
                       R"(","n":"x","s":1,"k":"run","h":10,"b":0,"p":"/a"})"),
         "unknown kind"},
        {"parent_in_root_path", with_checksum(head + R"("r":"projects","p":"../../etc/passwd"})"),
         "path is not valid"},
        {"absolute_under_root", with_checksum(head + R"("r":"projects","p":"/etc/passwd"})"),
         "path is not valid"},
        {"backslash_under_root", with_checksum(head + R"("r":"projects","p":"a\\..\\b"})"),
         "path is not valid"},
        {"root_with_slash", with_checksum(head + R"("r":"a/b","p":"x"})"), "root name"},
        {"empty_path", with_checksum(head + R"("p":""})"), "path is not valid"},
        {"nul_in_path", with_checksum(head + R"("p":"/a\u0000b"})"), "path is not valid"},
        {"base_after_clock",
         with_checksum(R"({"v":1,"m":")" + kMachine +
                       R"(","n":"x","s":1,"k":"note","h":10,"b":10,"p":"/a"})"),
         "clock"},
        {"negative_number",
         with_checksum(R"({"v":1,"m":")" + kMachine +
                       R"(","n":"x","s":-1,"k":"note","h":10,"b":0,"p":"/a"})"),
         "number"},
        {"bad_uid",
         with_checksum(R"({"v":1,"m":")" + kMachine +
                       R"(","n":"x","s":1,"k":"group","h":10,"b":0,"u":"../x","x":"G"})"),
         "id is not valid"},
        {"control_in_name",
         with_checksum(R"({"v":1,"m":")" + kMachine +
                       R"(","n":"a\nb","s":1,"k":"note","h":10,"b":0,"p":"/a"})"),
         "machine name"},
        {"unknown_field", with_checksum(head + R"("p":"/a","cmd":"rm -rf /"})"), "unknown field"},
        {"text_too_long",
         with_checksum(head + R"("p":"/a","x":")" + std::string(kMaxTextBytes + 1, 'a') + "\"}"),
         "text is not valid"},
        {"too_long", std::string(kMaxRecordBytes + 1, 'a'), "too long"},
    };
    for (const RefusedLine& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(decode_record(c.line, kMachine, error));
        // Checking the reason as well catches a line that is refused by some other check than the
        // one the case is meant for.
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// The member home_ must come before folder_, whose initializer uses it. SetUp() runs after the
// constructors of derived fixtures, so members they add are built before the shared folder exists.
class Scratch : public ::testing::Test {
  protected:
    testkit::TempHome home_;
    fs::path folder_ = home_.root() / "shared";
    void SetUp() override { fs::create_directories(folder_); }
};

using LogReading = Scratch;

TEST_F(LogReading, ReadsUpToTheLastWholeRecordAndGoesOnWhenTheRestArrives) {
    std::string all;
    for (int i = 1; i <= 3; ++i) {
        SyncRecord r = sample(RecordKind::note);
        r.sequence = i;
        all += encode_record(r);
    }
    const fs::path log = folder_ / "log";
    // A record is longer than 15 bytes, so the file ends inside the third one, as when a sync tool
    // has delivered just part of a log.
    const std::size_t cut = all.size() - 15;  // inside the third record
    std::ofstream(log, std::ios::binary) << all.substr(0, cut);
    LogRead first = read_log(log.string(), kMachine, 0);
    // An unfinished last line is not an error, since its rest may still arrive.
    EXPECT_TRUE(first.error.empty()) << first.error;
    ASSERT_EQ(first.records.size(), 2u);
    // The end offset is where the last whole record ends, not the size of the file. With two whole
    // records it equals the second entry of ends.
    EXPECT_EQ(first.end_offset, first.ends.back());

    std::ofstream(log, std::ios::binary | std::ios::app) << all.substr(cut);
    // Reading goes on from the end of the second record, so the third is read from its first byte
    // and not from the place where the file was cut.
    LogRead rest = read_log(log.string(), kMachine, first.end_offset);
    ASSERT_EQ(rest.records.size(), 1u);
    EXPECT_EQ(rest.records[0].sequence, 3);
    EXPECT_EQ(rest.end_offset, static_cast<std::int64_t>(all.size()));
}

TEST_F(LogReading, StopsAtADamagedRecordAndSaysWhere) {
    std::string all = encode_record(sample(RecordKind::note));
    const std::int64_t second = static_cast<std::int64_t>(all.size());
    // The checksum of zeros does not fit its payload. The good record behind it must not be
    // returned, because reading stops at the damage and does not skip over it.
    all += "00000000 {\"v\":1}\n" + encode_record(sample(RecordKind::group));
    std::ofstream(folder_ / "log", std::ios::binary) << all;
    LogRead read = read_log((folder_ / "log").string(), kMachine, 0);
    EXPECT_EQ(read.records.size(), 1u);
    // The offset stays at the start of the damaged record, so a later read from there meets the
    // same record again and does not lose it.
    EXPECT_EQ(read.end_offset, second);
    EXPECT_NE(read.error.find("at byte " + std::to_string(second)), std::string::npos)
        << read.error;
}

// ---------------------------------------------------------------- roots

// A path written with "/" in the platform's own spelling.
std::string N(std::string path) {
#ifdef _WIN32
    // Replaces every slash in the string. Some tests pass whole "path=text" rows through here, so
    // the text in such a row must not hold a slash.
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

// Each case is checked in both directions: local to travel, and travel back to exactly the same
// local spelling.
struct RootCase {
    const char* name;
    std::string local;
    TravelPath travel;
};

TEST(PathRoots, PathsUnderARootTravelRelativeAndLandUnderTheOtherMachinesRoot) {
    // The second argument is the home folder that "~" stands for. The slash at the end of "deep"
    // must make no difference, and "bad/name" is left out because of the slash in its name, so
    // /x/y travels as a plain path.
    PathRoots here(
        {{"projects", N("~/Projects")}, {"deep", N("~/Projects/deep/")}, {"bad/name", N("/x")}},
        N("/home/me"));
    // The same root names at other places, so {"deep", "x"} becomes /mnt/deep/x here and
    // /home/me/Projects/deep/x on the first machine.
    PathRoots there({{"projects", N("/srv/P")}, {"deep", N("/mnt/deep")}}, N("/home/other"));
    const std::vector<RootCase> cases = {
        {"under_root", N("/home/me/Projects/a/b.txt"), {"projects", "a/b.txt"}},
        {"the_root_itself", N("/home/me/Projects"), {"projects", ""}},
        {"longest_root_wins", N("/home/me/Projects/deep/x"), {"deep", "x"}},
        {"name_that_only_starts_alike",
         N("/home/me/ProjectsOld/x"),
         {"", N("/home/me/ProjectsOld/x")}},
        {"outside_every_root", N("/etc/hosts"), {"", N("/etc/hosts")}},
        {"dot_dot_stays_as_it_is", N("/home/me/Projects/../x"), {"", N("/home/me/Projects/../x")}},
        {"not_named_root", N("/x/y"), {"", N("/x/y")}},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(here.to_travel(c.local), c.travel);
        EXPECT_EQ(here.to_local(c.travel), c.local);
    }
    EXPECT_EQ(there.to_local({"projects", "a/b.txt"}), N("/srv/P/a/b.txt"));
    EXPECT_EQ(there.to_local({"deep", "x"}), N("/mnt/deep/x"));
    // A root this machine does not name gives no path at all, instead of a guessed one. The engine
    // can then hold the note back until the root is named.
    EXPECT_EQ(there.to_local({"music", "x"}), std::nullopt);
}

// ---------------------------------------------------------------- machines

// One machine: its database and engine over the shared folder.
struct Machine {
    // The schema has to exist before set_roots() builds the engine on the sync store. The default
    // compact_after is far above what most tests write, so logs are compacted just where a test
    // passes a small value.
    Machine(const fs::path& dir, const fs::path& folder, const std::string& name,
            PathRoots roots = {}, std::int64_t compact_after = 20000)
        : db_path(dir / (name + ".db")), database(db_path.string()) {
        database.create_schema();
        config.folder = folder.string();
        config.machine_name = name;
        config.compact_after = compact_after;
        set_roots(std::move(roots));
    }
    // As a start with other settings does.
    void set_roots(PathRoots roots) {
        // Replaces the engine and keeps the database, so notes held back for want of a root are
        // still there for the new engine to apply.
        config.roots = std::move(roots);
        engine = std::make_unique<SyncEngine>(database.sync_store(), config);
    }
    NoteStore& store() { return database.store(); }
    SyncReport pass() { return engine->pass(); }
    // Reads the database file through a FixtureDb of its own and not through the Database object,
    // so it sees what has been committed. Several columns come back as one string joined by "|".
    std::vector<std::string> rows(const std::string& sql) {
        FixtureDb fixture(db_path);
        return fixture.rows(sql);
    }
    std::vector<std::string> notes() {
        // One "path=text" string for each note, sorted by path, so the lists of two machines can
        // be compared directly.
        return rows("SELECT file_path || '=' || note_text FROM notes ORDER BY file_path");
    }
    std::vector<std::string> currents() {
        // Sorted by text, because row ids and the order of insertion may differ between machines.
        return rows("SELECT note_text FROM Current_notes ORDER BY note_text");
    }
    // The order of these members matters. The path is needed to open the database, and the engine
    // comes last so that it is destroyed before the database whose store it uses.
    fs::path db_path;
    Database database;
    SyncConfig config;
    std::unique_ptr<SyncEngine> engine;
};

class TwoMachines : public Scratch {
  protected:
    Machine a{home_.root(), folder_, "alpha"};
    Machine b{home_.root(), folder_, "beta"};
    // Both see each other's changes, twice over: what a pass writes reaches
    // the other at its next pass.
    void settle() {
        // In one round alpha passes before beta has written, so beta's changes would stay unread.
        // An edit on beta is written by beta's pass in round one and read by alpha's pass in round
        // two.
        for (int i = 0; i < 2; ++i) {
            a.pass();
            b.pass();
        }
    }
};

TEST_F(TwoMachines, NotesGroupsMembershipsAndCurrentNotesTravelBothWays) {
    a.store().save_note(std::string("/a/file.txt"), "from alpha");
    const auto group = a.store().add_group("Work");
    ASSERT_TRUE(group);
    a.store().move_to_group(std::string("/a/file.txt"), SqlValue(std::string("Work")));
    a.store().add_Current_note("remember the milk");
    settle();
    EXPECT_EQ(b.notes(), std::vector<std::string>{"/a/file.txt=from alpha"});
    // Joins through the group's name, as the numeric id of a group belongs to one database.
    EXPECT_EQ(b.rows("SELECT g.name FROM file_groups f JOIN groups g ON g.id = f.group_id "
                     "WHERE f.file_path = '/a/file.txt'"),
              std::vector<std::string>{"Work"});
    EXPECT_EQ(b.currents(), std::vector<std::string>{"remember the milk"});

    // An edit and a move back on the other machine travel the other way.
    b.store().save_note(std::string("/a/file.txt"), "edited on beta");
    // No group as the target takes the file out of its group. The membership row goes away while
    // the group itself stays on both machines.
    b.store().move_to_group(std::string("/a/file.txt"), std::nullopt);
    settle();
    EXPECT_EQ(a.notes(), std::vector<std::string>{"/a/file.txt=edited on beta"});
    EXPECT_TRUE(a.rows("SELECT * FROM file_groups").empty());
    EXPECT_EQ(a.rows("SELECT name FROM groups"), std::vector<std::string>{"Work"});
    // Nothing was taken for a conflict.
    EXPECT_EQ(a.currents(), std::vector<std::string>{"remember the milk"});
}

TEST_F(TwoMachines, DeletionsTravel) {
    a.store().save_note(std::string("/gone"), "soon gone");
    a.store().add_group("Old");
    const auto current = a.store().add_Current_note("old thought");
    settle();
    ASSERT_EQ(b.notes().size(), 1u);
    b.store().delete_filepath(std::string("/gone"));
    // Row ids are local to each database, so the ids to delete are looked up on beta and not taken
    // from what alpha returned.
    const auto group_id = std::stoll(b.rows("SELECT id FROM groups")[0]);
    b.store().delete_group(group_id);
    b.store().delete_Current_note(std::stoll(b.rows("SELECT id FROM Current_notes")[0]));
    settle();
    EXPECT_TRUE(a.notes().empty());
    EXPECT_TRUE(a.rows("SELECT * FROM groups").empty());
    EXPECT_TRUE(a.currents().empty());
    (void)current;
    // And they stay deleted: nothing comes back on later passes.
    settle();
    // A deletion that was forgotten after one exchange would let the old note record bring the
    // note back here.
    EXPECT_TRUE(b.notes().empty());
}

TEST_F(TwoMachines, AChangeMadeOnBothSidesKeepsBothTexts) {
    a.store().save_note(std::string("/shared.txt"), "first");
    a.store().add_Current_note("plan");
    settle();
    // Both change the same note and Current note before seeing each other.
    a.store().save_note(std::string("/shared.txt"), "alpha's text");
    a.store().update_Current_note(std::stoll(a.rows("SELECT id FROM Current_notes")[0]),
                                  "alpha plan");
    // Alpha writes its changes out before beta edits, but beta does not pass in between. Beta's
    // edits are therefore the later ones and still build on "first" and "plan", which is what
    // makes them conflicts.
    a.pass();
    b.store().save_note(std::string("/shared.txt"), "beta's text");
    b.store().update_Current_note(std::stoll(b.rows("SELECT id FROM Current_notes")[0]),
                                  "beta plan");
    b.pass();
    settle();

    // The later change holds on both; the other is a Current note on both.
    EXPECT_EQ(a.notes(), b.notes());
    EXPECT_EQ(a.notes(), std::vector<std::string>{"/shared.txt=beta's text"});
    // The lost text is a single note that both machines share, not one made separately by each.
    EXPECT_EQ(a.currents(), b.currents());
    // A conflict note has a heading with the path, or "Current note", and the machine whose text
    // lost, then an empty line and the lost text. In the sorted list "/" comes before "C", and
    // capitals come before "beta plan".
    EXPECT_EQ(a.currents(), (std::vector<std::string>{
                                "Conflict: /shared.txt from alpha\n\nalpha's text",
                                "Conflict: Current note from alpha\n\nalpha plan", "beta plan"}));
}

TEST_F(Scratch, ALostTextIsOneNoteEvenWhereThePathIsSpelledOtherwise) {
    // Both machines name the root "p" but keep it in different places, so the same note is
    // /home/a/P/x.txt on one and /srv/P/x.txt on the other.
    Machine a(home_.root(), folder_, "alpha", PathRoots({{"p", N("/home/a/P")}}, N("/home/a")));
    Machine b(home_.root(), folder_, "beta", PathRoots({{"p", N("/srv/P")}}, N("/home/b")));
    a.store().save_note(std::string(N("/home/a/P/x.txt")), "first");
    a.pass();
    b.pass();
    a.store().save_note(std::string(N("/home/a/P/x.txt")), "alpha's");
    a.pass();
    b.store().save_note(std::string(N("/srv/P/x.txt")), "beta's");
    // More rounds than the exchange needs, so that a second copy of the lost text, or one sent
    // back and forth under two spellings, would show up in the count below.
    for (int i = 0; i < 3; ++i) {
        b.pass();
        a.pass();
    }
    ASSERT_EQ(a.currents().size(), 1u);
    EXPECT_EQ(a.currents(), std::vector<std::string>{"Conflict: " + N("/home/a/P/x.txt") +
                                                     " from alpha\n\nalpha's"});
    // The heading uses the path as this machine spells it, so the two texts differ although it is
    // the same note. The deletion below shows that they are still tied together.
    EXPECT_EQ(b.currents(), std::vector<std::string>{"Conflict: " + N("/srv/P/x.txt") +
                                                     " from alpha\n\nalpha's"});
    // Deleting it on one machine deletes it on the other.
    a.store().delete_Current_note(std::stoll(a.rows("SELECT id FROM Current_notes")[0]));
    a.pass();
    b.pass();
    EXPECT_TRUE(b.currents().empty());
}

TEST_F(TwoMachines, AnEditMadeWhileTheOtherDeletedIsKept) {
    a.store().save_note(std::string("/x"), "v1");
    settle();
    b.store().save_note(std::string("/x"), "beta's edit");
    b.pass();
    // Alpha has not read beta's edit yet, so its deletion builds on "v1" and is the later of the
    // two changes.
    a.store().delete_filepath(std::string("/x"));
    a.pass();
    settle();
    EXPECT_EQ(a.notes(), b.notes());
    EXPECT_EQ(a.currents(), b.currents());
    // The deletion wins, and the edit that lost to it lives on as a Current note on both machines.
    EXPECT_EQ(a.currents(), std::vector<std::string>{"Conflict: /x from beta\n\nbeta's edit"});
}

TEST_F(Scratch, APathUnderARootLandsUnderTheSameRootElsewhere) {
    Machine a(home_.root(), folder_, "alpha",
              PathRoots({{"projects", N("~/Projects")}}, N("/home/a")));
    Machine b(home_.root(), folder_, "beta",
              PathRoots({{"projects", N("/data/work")}}, N("/home/b")));
    Machine c(home_.root(), folder_, "gamma");  // names no root
    a.store().save_note(std::string(N("/home/a/Projects/site/index.html")), "the page");
    // Lies under no root, so it travels with its full path and reaches gamma, which names no root.
    a.store().save_note(std::string(N("/etc/hosts")), "outside");
    a.pass();
    b.pass();
    const SyncReport report = c.pass();
    EXPECT_EQ(b.notes(), (std::vector<std::string>{N("/data/work/site/index.html=the page"),
                                                   N("/etc/hosts=outside")}));
    // Without the root the note waits, and says why; it is not dropped,
    // and what comes after it is not held up.
    EXPECT_EQ(c.notes(), std::vector<std::string>{N("/etc/hosts=outside")});
    ASSERT_EQ(report.notices.size(), 1u);
    EXPECT_NE(report.notices[0].find("\"projects\""), std::string::npos) << report.notices[0];
    a.store().save_note(std::string(N("/etc/motd")), "after");
    a.pass();
    // The notice comes again on each pass while the note is held, and there is still just one. The
    // new note is applied in the same pass.
    EXPECT_EQ(c.pass().notices.size(), 1u);
    EXPECT_EQ(c.notes().size(), 2u);
    // The record was read in an earlier pass, so the note can appear now only because it was kept.
    // It lands under the root gamma has just named.
    c.set_roots(PathRoots({{"projects", N("/g/Projects")}}, N("/home/c")));
    EXPECT_TRUE(c.pass().notices.empty());
    EXPECT_EQ(c.notes(), (std::vector<std::string>{N("/etc/hosts=outside"), N("/etc/motd=after"),
                                                   N("/g/Projects/site/index.html=the page")}));
    // The edit on the other side goes back to the first machine's path.
    b.store().save_note(std::string(N("/data/work/site/index.html")), "edited");
    b.pass();
    a.pass();
    ASSERT_EQ(a.notes().size(), 3u);
    // Sorted by path, both /etc notes come before /home. Beta's /data/work/site/index.html
    // travelled as "site/index.html" under "projects" and came back to alpha's own folder.
    EXPECT_EQ(a.notes()[2], N("/home/a/Projects/site/index.html=edited"));
}

// Opened in binary mode so that no line ending is changed, since the checksums cover exact bytes.
// A file that cannot be opened gives an empty string.
std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the folder may hold besides the machines' own files.
struct OtherFile {
    // make puts the file in place, with a valid log at hand as its content. The notice is a part
    // of the expected message.
    const char* name;
    std::function<void(const fs::path& folder, const std::string& good_log)> make;
    const char* notice;  // nullptr: passed over without a word
};

TEST_F(Scratch, FilesThatAreNotAMachinesOwnAreNeverApplied) {
    // A real record of a note, as a source of lines to put in wrong places.
    std::string good_log;
    {
        // The database lies outside "elsewhere", so after the pass that folder holds just what the
        // engine wrote. That log becomes the content of the wrongly placed files.
        Machine source(home_.root(), home_.root() / "elsewhere", "source");
        fs::create_directories(home_.root() / "elsewhere");
        source.store().save_note(std::string("/from/source"), "text");
        source.pass();
        for (auto& entry : fs::directory_iterator(home_.root() / "elsewhere"))
            good_log = file_text(entry.path());
    }
    ASSERT_FALSE(good_log.empty());
    // Skips the five characters that open the field and takes the 16 digits of the machine id, so
    // cases can build a file name that fits the records.
    const std::string source_id = good_log.substr(good_log.find("\"m\":\"") + 5, 16);
    const std::vector<OtherFile> cases = {
        {"syncthing_marker",
         [](const fs::path& f, const std::string&) { fs::create_directories(f / ".stfolder"); },
         nullptr},
        {"syncthing_temporary",
         [&](const fs::path& f, const std::string& log) {
             // The content is a valid log, so the name alone must keep it from being applied, and
             // without a notice, as a file still being delivered is normal.
             std::ofstream(f / (".syncthing." + source_id + ".pwlog.tmp"), std::ios::binary) << log;
         },
         nullptr},
        {"name_not_a_machine_id",
         [](const fs::path& f, const std::string& log) {
             // Two levels up is the root of this case's scratch folder, outside the shared one, so
             // this file must not even be mentioned. The single notice is about the second file,
             // whose name has capitals where an id has small letters.
             std::ofstream(f / "../../etc.pwlog", std::ios::binary) << log;
             std::ofstream(f / "ABCDEF0123456789.pwlog", std::ios::binary) << log;
         },
         "ABCDEF0123456789.pwlog: not a pathwick sync file"},
        {"foreign_file",
         [](const fs::path& f, const std::string&) { std::ofstream(f / "holiday.jpg") << "JFIF"; },
         "holiday.jpg: not a pathwick sync file"},
        {"log_under_another_machines_name",
         [](const fs::path& f, const std::string& log) {
             // The name is a well-formed machine id, but the records inside carry the source's id,
             // so they are refused when they are read.
             std::ofstream(f / "00000000000000aa.pwlog", std::ios::binary) << log;
         },
         "00000000000000aa.pwlog: a record names another machine"},
        {"damaged_log",
         [&](const fs::path& f, const std::string& log) {
             std::string bad = log;
             // Index 12 lies in the payload of the first record, behind the checksum and the
             // space. Nothing before it is whole, so the error names byte 0.
             bad[12] ^= 1;
             std::ofstream(f / (source_id + ".pwlog"), std::ios::binary) << bad;
         },
         "checksum does not match (at byte 0)"},
#ifndef _WIN32
        {"link_with_a_good_name",
         [&](const fs::path& f, const std::string& log) {
             std::ofstream(f / "../target", std::ios::binary) << log;
             // Both the name and the content behind the link are right, so the file is refused for
             // being a link.
             fs::create_symlink(f / "../target", f / (source_id + ".pwlog"));
         },
         "not a pathwick sync file"},
#endif
    };
    for (const OtherFile& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempHome scratch(testkit::TempHome::Scope::children_only);
        // Two levels deep, so the cases that write to "../" and "../../" stay inside the scratch
        // folder.
        const fs::path folder = scratch.root() / "deep" / "shared";
        fs::create_directories(folder);
        c.make(folder, good_log);
        Machine reader(scratch.root(), folder, "reader");
        const SyncReport report = reader.pass();
        EXPECT_TRUE(reader.notes().empty());
        EXPECT_EQ(report.applied, 0);
        if (c.notice) {
            ASSERT_EQ(report.notices.size(), 1u);
            EXPECT_NE(report.notices[0].find(c.notice), std::string::npos) << report.notices[0];
        } else {
            // The message is built only when the expectation fails, so notices[0] is not reached
            // while the list is empty.
            EXPECT_TRUE(report.notices.empty()) << report.notices[0];
        }
    }
}

TEST_F(Scratch, AMachineThatStartsLateCatchesUpFromSnapshots) {
    // Compaction is due after 5 records, so the 12 saves below are well past it.
    Machine a(home_.root(), folder_, "alpha", {}, 5);
    for (int i = 0; i < 12; ++i)
        a.store().save_note("/n/" + std::to_string(i), "v" + std::to_string(i));
    a.pass();
    // This change and the deletion come after the first pass, so a late machine has to end up with
    // them and not with the older state.
    a.store().save_note(std::string("/n/0"), "changed after the snapshot");
    a.store().delete_filepath(std::string("/n/1"));
    a.pass();
    // The log was compacted: it holds fewer records than were written.
    EXPECT_TRUE(fs::exists(folder_ / SyncEngine::snapshot_name(a.engine->machine_id())));
    // Twelve saves, one edit and one deletion make 14 records. The limit allows 200 bytes for
    // each, 2800 in all.
    EXPECT_LT(fs::file_size(folder_ / SyncEngine::log_name(a.engine->machine_id())), 200u * 14);

    Machine late(home_.root(), folder_, "late");
    late.pass();
    EXPECT_EQ(late.notes(), a.notes());
    // Twelve notes were saved and one was deleted. A late machine that missed the deletion would
    // have twelve.
    EXPECT_EQ(late.notes().size(), 11u);
    // And it follows what comes after.
    a.store().save_note(std::string("/n/2"), "later still");
    a.pass();
    late.pass();
    EXPECT_EQ(late.notes(), a.notes());
}

#ifndef _WIN32
TEST_F(Scratch, APassKilledWhileApplyingAppliesAllOrNothingAndNothingTwice) {
    const fs::path tool = fs::path(PATHWICK_SYNC_PASS_TOOL);
    const fs::path writer_db = home_.root() / "writer.db";
    // The tool takes a database, the shared folder, a machine name and, for the writer, how many
    // notes to make. With 30000 of them the reader's transaction lasts long enough to be caught in
    // the middle.
    ASSERT_EQ(testkit::run_command(
                  {tool.string(), writer_db.string(), folder_.string(), "writer", "30000"}, {},
                  home_.root(), std::chrono::seconds(120))
                  .status,
              0);
    const fs::path reader_db = home_.root() / "reader.db";
    {
        testkit::ProcessOptions options;
        options.arguments = {tool.string(), reader_db.string(), folder_.string(), "reader"};
        options.working_directory = home_.root();
        options.stdout_file = home_.root() / "out.txt";
        options.stderr_file = home_.root() / "err.txt";
        testkit::ChildProcess reader(options);
        // The schema is made (its last table there), then the pass applies.
        ASSERT_TRUE(testkit::wait_until(
            [&] {
                // The file is tested for first, so the database is not opened before the child has
                // made it. Waiting for the schema keeps the writes that create it from being taken
                // for the pass.
                return fs::exists(reader_db) &&
                       !FixtureDb(reader_db)
                            .rows("SELECT 1 FROM sqlite_master WHERE name = 'sync_held'")
                            .empty();
            },
            std::chrono::seconds(30)));
        ASSERT_TRUE(testkit::wait_for_long_write(reader_db, std::chrono::seconds(30)))
            << "no pass was seen applying";
        reader.send_signal(SIGKILL);
        // A process ended by a signal is reported as 128 plus the signal number. A reader that had
        // finished before the signal came would give another status and fail here.
        EXPECT_EQ(reader.wait_for_exit(std::chrono::seconds(30)), 128 + SIGKILL);
    }
    // Killed inside its transaction: nothing of the pass was kept.
    EXPECT_EQ(FixtureDb(reader_db).rows("SELECT count(*) FROM notes"),
              std::vector<std::string>{"0"});
    // The same command on the same database, as after a restart. It has to recover from the broken
    // transaction and read the log again from the start.
    ASSERT_EQ(testkit::run_command({tool.string(), reader_db.string(), folder_.string(), "reader"},
                                   {}, home_.root(), std::chrono::seconds(120))
                  .status,
              0);
    FixtureDb check(reader_db);
    // The first number shows that no note is missing, and its being equal to the second that no
    // path was stored twice.
    EXPECT_EQ(check.rows("SELECT count(*), count(DISTINCT file_path) FROM notes"),
              std::vector<std::string>{"30000|30000"});
}
#endif

}  // namespace
}  // namespace pathwick::sync
