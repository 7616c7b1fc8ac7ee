// The daily copy of the database: whole, private, one a day, the newest seven
// by when they were made kept whatever the clock did, and a failure that is
// one line, leaves nothing behind and never a stop. The restore: the file is
// checked before anything changes, and the notes as they were are kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "app/notes_files/daily_backup.h"
#include "db/database.h"
#include "support/case_name.h"
#include "support/fixture_db.h"
#include "support/ordinary_user.h"
#include "support/stream_capture.h"
#include "support/temp_home.h"

#ifndef _WIN32
#include "support/file_size_limit.h"
#endif

namespace pathwick {
namespace {

namespace fs = std::filesystem;
using testkit::FixtureDb;

// Exercises back_up_for_the_day and restore_backup on real SQLite files under a TempHome. SetUp
// leaves data/pathwick.db holding two notes, and BackupRotation, Restore and RestoreRefused
// inherit that start, so their checks count on exactly those rows. A test opens the file through
// Database, makes the call, then reads the outcome back through a separate FixtureDb or by listing
// backups/. The two functions report differently: the backup returns an empty string or a reason,
// while the restore returns a summary and throws when it refuses. The day is passed in as text, so
// a test chooses a copy's name freely, while its age is the file's modified time.
class DailyBackup : public ::testing::Test {
  protected:
    // The ids follow the insert order, '/a' as 1 and '/b' as 2, and the refused restores compare
    // against them. The local FixtureDb closes at the end, before a test opens its own Database on
    // the same file.
    void SetUp() override {
        fs::create_directories(folder_);
        FixtureDb db(folder_ / "pathwick.db");
        db.create_schema();
        db.exec("INSERT INTO notes (file_path, note_text) VALUES ('/a', 'one'), ('/b', 'two')");
    }

    fs::path backup_of(const std::string& day) const {
        return folder_ / "backups" / ("pathwick-" + day + ".db");
    }

    // The names in backups/, sorted.
    std::set<std::string> backup_names() const {
        std::set<std::string> names;
        // Takes in whatever lies in the folder, so an unexpected part or journal file makes a
        // comparison of whole sets fail. The iterator throws when backups/ does not exist, so a
        // caller that cannot be sure of the folder has to test for it first.
        for (const auto& entry : fs::directory_iterator(folder_ / "backups"))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Must stay declared above folder_, whose initializer calls home_.root(): members are built in
    // the order they are declared.
    testkit::TempHome home_;
    fs::path folder_ = home_.root() / "data";
};

// A backup already there: the day its name says, and when it was made, in
// days from now (ahead of now: the clock was ahead when it was made).
struct MadeBackup {
    const char* day;
    int made_days_from_now;
};

// One run of the rotation: the files there beforehand, the day to back up, and the days whose
// files must remain. kept_days includes today itself, and a file from `before` that is not listed
// there must be gone.
struct RotationCase {
    const char* name;
    std::vector<MadeBackup> before;
    const char* today;
    std::set<std::string> kept_days;
};

class BackupRotation : public DailyBackup, public ::testing::WithParamInterface<RotationCase> {};

// Each case starts with seven files, so the day's copy makes eight and exactly one has to go.
// Comparing the complete set of names shows both that the right one went and that no other did.
TEST_P(BackupRotation, KeepsTheNewestByWhenMadeAndTheOneJustMade) {
    const RotationCase& rotation = GetParam();
    fs::create_directories(folder_ / "backups");
    const auto now = fs::file_time_type::clock::now();
    for (const MadeBackup& made : rotation.before) {
        const fs::path file = backup_of(made.day);
        FixtureDb(file).exec("CREATE TABLE crafted (day TEXT)");
        // Set only after the temporary FixtureDb above has closed, because writing the table would
        // move the modified time back to the present. An offset of -6 gives a file made six days
        // ago, 7 one made a week ahead of now.
        fs::last_write_time(file, now + std::chrono::hours(24) * made.made_days_from_now);
    }
    Database database((folder_ / "pathwick.db").string());
    ASSERT_EQ(back_up_for_the_day(database, folder_.string(), rotation.today), "");
    std::set<std::string> expected;
    for (const std::string& day : rotation.kept_days) expected.insert("pathwick-" + day + ".db");
    EXPECT_EQ(backup_names(), expected);
    // The day's copy is the database, not one of those files.
    FixtureDb copy(backup_of(rotation.today));
    // The crafted files have a table `crafted` and no `notes`, so a count of 2 can only come from
    // a copy of the database that SetUp filled.
    EXPECT_EQ(copy.rows("SELECT count(*) FROM notes"), std::vector<std::string>{"2"});
}

// Together the cases pin down what a time ahead of now means. When all the earlier files are
// ahead, the one least ahead goes: 7 days is dropped and 8 to 13 stay, although the day's own copy
// is older than any of them. When just one is ahead, it goes in spite of being the newest by time:
// 1200 is dropped and -6 stays. With no file ahead, the smallest offset goes, -30, although the
// name 2026-12-20 sorts before it.
INSTANTIATE_TEST_SUITE_P(DailyBackup, BackupRotation,
                         ::testing::Values(
                             // The clock went back: the week of backups bears later names and
                             // times; the day's copy stays, and the one made first of them goes.
                             RotationCase{"clock_moved_back",
                                          {{"2027-01-10", 7},
                                           {"2027-01-11", 8},
                                           {"2027-01-12", 9},
                                           {"2027-01-13", 10},
                                           {"2027-01-14", 11},
                                           {"2027-01-15", 12},
                                           {"2027-01-16", 13}},
                                          "2027-01-03",
                                          {"2027-01-03", "2027-01-11", "2027-01-12", "2027-01-13",
                                           "2027-01-14", "2027-01-15", "2027-01-16"}},
                             // Once the clock was years ahead: that file goes first, not the
                             // oldest real day.
                             RotationCase{"a_file_from_the_future",
                                          {{"2026-12-28", -6},
                                           {"2026-12-29", -5},
                                           {"2026-12-30", -4},
                                           {"2030-05-01", 1200},
                                           {"2026-12-31", -3},
                                           {"2027-01-01", -2},
                                           {"2027-01-02", -1}},
                                          "2027-01-03",
                                          {"2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31",
                                           "2027-01-01", "2027-01-02", "2027-01-03"}},
                             // Made in another order than their names say (a copy put back by
                             // hand): the one made longest ago goes.
                             RotationCase{"names_and_times_disagree",
                                          {{"2026-12-20", -1},
                                           {"2026-12-21", -30},
                                           {"2026-12-22", -6},
                                           {"2026-12-23", -5},
                                           {"2026-12-24", -4},
                                           {"2026-12-25", -3},
                                           {"2026-12-26", -2}},
                                          "2027-01-03",
                                          {"2026-12-20", "2026-12-22", "2026-12-23", "2026-12-24",
                                           "2026-12-25", "2026-12-26", "2027-01-03"}}),
                         testkit::CaseName());

// Nine copies are made in date order, so names and times agree here and the first two days, 01 and
// 02, drop out. The loop must stop at 9, since the date is built by putting a single digit after
// "2026-12-0".
TEST_F(DailyBackup, KeepsTheNewestSevenWholeAndPrivateAndOneADay) {
    Database database((folder_ / "pathwick.db").string());
    for (int day = 1; day <= 9; ++day) {
        const std::string date = "2026-12-0" + std::to_string(day);
        ASSERT_EQ(back_up_for_the_day(database, folder_.string(), date), "") << date;
    }
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(folder_ / "backups"))
        kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"pathwick-2026-12-03.db", "pathwick-2026-12-04.db",
                                              "pathwick-2026-12-05.db", "pathwick-2026-12-06.db",
                                              "pathwick-2026-12-07.db", "pathwick-2026-12-08.db",
                                              "pathwick-2026-12-09.db"}));

    const fs::path last = backup_of("2026-12-09");
#ifndef _WIN32
    // The mask leaves only the read, write and execute bits of owner, group and others, so the
    // comparison demands exactly 0600.
    EXPECT_EQ(fs::status(last).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    {
        // The inner block closes this connection before the same day is backed up a second time.
        FixtureDb copy(last);
        EXPECT_EQ(copy.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(copy.rows("SELECT file_path, note_text FROM notes ORDER BY id"),
                  (std::vector<std::string>{"/a|one", "/b|two"}));
    }

    // The same day again: the copy made that day stays as it was.
    database.store().save_note(std::string("/c"), "three");
    // The database holds three notes by now, yet the call returns the empty string of a success
    // without copying again. A count of 2 below shows that the earlier file was not replaced; a
    // fresh copy would give 3.
    EXPECT_EQ(back_up_for_the_day(database, folder_.string(), "2026-12-09"), "");
    FixtureDb copy(last);
    EXPECT_EQ(copy.rows("SELECT count(*) FROM notes"), std::vector<std::string>{"2"});
}

TEST_F(DailyBackup, AFailureIsOneLineOnStandardErrorAndNoStop) {
    // A file where the folder of backups would go.
    FixtureDb(folder_ / "backups");
    Database database((folder_ / "pathwick.db").string());
    // In place before the call, since the message is written to std::cerr while the backup runs.
    testkit::StreamCapture err(std::cerr);
    const std::string reason = back_up_for_the_day(database, folder_.string(), "2026-12-21");
    EXPECT_NE(reason, "");
    const std::string line = err.text().toStdString();
    // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
    // The caller's reason must also appear in the message, and the single line break allowed is
    // the one ending it, so a reason spread over several lines would fail.
    EXPECT_EQ(line.rfind("pathwick: the daily backup ", 0), 0u) << line;
    EXPECT_NE(line.find(reason), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // The database itself goes on.
    EXPECT_NO_THROW(database.store().save_note(std::string("/d"), "four"));
}

#ifndef _WIN32
// A full disk stops the copy part-way: neither the part nor its journal
// stays, and once there is room the same day's copy is made.
TEST_F(DailyBackup, AFullDiskLeavesNothingBehindAndTheNextTryWorks) {
    {
        FixtureDb db(folder_ / "pathwick.db");
        // 200 notes of 400 characters are 80,000 bytes of text, far more than the 16,384 bytes the
        // limit below allows, so the copy is certain to be cut off before its end.
        for (int i = 0; i < 200; ++i) {
            db.exec("INSERT INTO notes (file_path, note_text) VALUES (?, ?)",
                    {"/srv/" + std::to_string(i), std::string(400, 'x')});
        }
    }
    // What a copy cut short by a crash left on an earlier day goes too; one
    // that another copy of the program is making now stays.
    for (const char* left :
         {"pathwick-2027-01-02.db.k3x9qa.part", "pathwick-2027-01-02.db.k3x9qa.part-journal",
          "pathwick-2027-01-03.db.fresh1.part"}) {
        FixtureDb(folder_ / "backups" / left).exec("CREATE TABLE cut (short TEXT)");
    }
    for (const char* old :
         {"pathwick-2027-01-02.db.k3x9qa.part", "pathwick-2027-01-02.db.k3x9qa.part-journal"}) {
        // Only these two are aged. The file with fresh1 in its name keeps the time of its making,
        // moments ago, and that is what marks it as still in use.
        fs::last_write_time(folder_ / "backups" / old,
                            fs::file_time_type::clock::now() - std::chrono::hours(30));
    }
    Database database((folder_ / "pathwick.db").string());
    ASSERT_NO_THROW(database.store().data_version());  // opened before the limit
    std::string reason;
    {
        // Lives only for this block, so the later try for the same day runs without the limit.
        const testkit::FileSizeLimit disk_full(16 * 1024);
        testkit::StreamCapture err(std::cerr);
        reason = back_up_for_the_day(database, folder_.string(), "2027-01-03");
    }
    EXPECT_NE(reason, "");
    // The aged leftovers are gone even though this backup failed, so clearing them does not depend
    // on a copy succeeding.
    EXPECT_EQ(backup_names(), std::set<std::string>{"pathwick-2027-01-03.db.fresh1.part"});
    // A failed try does not count as the day's copy: the same date is accepted again and now
    // yields the file.
    EXPECT_EQ(back_up_for_the_day(database, folder_.string(), "2027-01-03"), "");
    EXPECT_EQ(backup_names(), (std::set<std::string>{"pathwick-2027-01-03.db",
                                                     "pathwick-2027-01-03.db.fresh1.part"}));
}

// A folder of backups the user cannot write: the reason comes back, and the
// leftovers of an earlier cut-short copy are not a reason to stop trying.
TEST_F(DailyBackup, AReadOnlyFolderGivesItsReason) {
    const fs::path backups = folder_ / "backups";
    fs::create_directories(backups);
    // Replaces all the permissions, leaving the owner to list and enter the folder but not to
    // create files in it. The execute bit is needed for looking up names inside, as the fs::exists
    // check at the end does.
    fs::permissions(backups, fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not hold back root, so without this the backup could succeed when the
    // tests run as root.
    const testkit::AsOrdinaryUser user(home_.root(),
                                       {home_.root() / "data", folder_ / "pathwick.db", backups});
    Database database((folder_ / "pathwick.db").string());
    testkit::StreamCapture err(std::cerr);
    const std::string reason = back_up_for_the_day(database, folder_.string(), "2027-01-03");
    EXPECT_NE(reason, "");
    EXPECT_NE(err.text().toStdString().find(reason), std::string::npos);
    EXPECT_FALSE(fs::exists(backup_of("2027-01-03")));
}
#endif

class Restore : public DailyBackup {
  protected:
    // Writes old.db beside the data folder, not in it, and runs the inserts in the order given.
    // The connection closes on return, so the caller gets a finished file.
    fs::path make_backup(const std::vector<std::string>& inserts) {
        const fs::path file = home_.root() / "old.db";
        FixtureDb db(file);
        db.create_schema();
        for (const std::string& insert : inserts) db.exec(insert);
        return file;
    }
    // Reads through a new connection on each call, so it sees what has been committed to the file
    // and not what the Database under test may hold in memory. A row comes back as its columns
    // joined by '|', such as "4|/srv/old|was".
    std::vector<std::string> notes() {
        return FixtureDb(folder_ / "pathwick.db")
            .rows("SELECT id, file_path, note_text FROM notes ORDER BY id");
    }
};

// The old file uses ids that differ from the current ones, note 4 and group 2, so that rows
// numbered afresh on restore would show. The membership row refers to group 2 and would lose its
// group if that id changed.
TEST_F(Restore, ReplacesEveryTableAndKeepsTheNotesAsTheyWereOutsideTheRotation) {
    const fs::path old =
        make_backup({"INSERT INTO notes (id, file_path, note_text) VALUES (4, '/srv/old', 'was')",
                     "INSERT INTO groups (id, name) VALUES (2, 'Work')",
                     "INSERT INTO file_groups (file_path, group_id) VALUES ('/srv/old', 2)",
                     "INSERT INTO Current_notes (note_text) VALUES ('then')"});
    Database database((folder_ / "pathwick.db").string());
    database.create_schema();
    const std::string said = restore_backup(database, folder_.string(), old.string());
    EXPECT_NE(said.find("restored 1 note, 1 group, 1 group membership and 1 Current note from " +
                        old.string() + "\n"),
              std::string::npos)
        << said;
    // Through the program's own connection, ids and all.
    EXPECT_EQ(database.store().stored_tables().notes.size(), 1u);
    EXPECT_EQ(notes(), std::vector<std::string>{"4|/srv/old|was"});
    FixtureDb now(folder_ / "pathwick.db");
    // The join gives "Work" only if the group and its membership both arrived and their ids still
    // match.
    EXPECT_EQ(now.rows("SELECT g.name FROM file_groups f JOIN groups g ON g.id = f.group_id"),
              std::vector<std::string>{"Work"});
    EXPECT_EQ(now.rows("SELECT note_text FROM Current_notes"), std::vector<std::string>{"then"});

    const std::set<std::string> names = backup_names();
    ASSERT_EQ(names.size(), 1u);
    const std::string kept = *names.begin();
    EXPECT_EQ(kept.rfind("pathwick-before-restore-", 0), 0u) << kept;
    EXPECT_NE(said.find((folder_ / "backups" / kept).string()), std::string::npos) << said;
    // The copy set aside must hold the two notes from before the restore, which shows that it was
    // taken before the tables were replaced.
    EXPECT_EQ(FixtureDb(folder_ / "backups" / kept)
                  .rows("SELECT file_path, note_text FROM notes ORDER BY id"),
              (std::vector<std::string>{"/a|one", "/b|two"}));
    // A week of daily backups later it is still there.
    for (int day = 1; day <= 8; ++day) {
        ASSERT_EQ(
            back_up_for_the_day(database, folder_.string(), "2027-02-0" + std::to_string(day)), "");
    }
    EXPECT_EQ(backup_names().count(kept), 1u);
    // Eight daily copies are made and the rotation drops one, leaving seven; the file kept by the
    // restore comes on top, which makes eight. Had it counted as a daily copy, only seven files
    // would remain.
    EXPECT_EQ(backup_names().size(), 8u);
}

struct RefusedRestore {
    const char* name;
    // Makes the file to restore from in `folder`; returns its path.
    fs::path (*make)(const fs::path& folder);
    const char* reason;
};

class RestoreRefused : public Restore, public ::testing::WithParamInterface<RefusedRestore> {};

// A restore that returns normally is recorded by ADD_FAILURE, which does not end the test, so the
// checks on the notes and the folder still run. The message is compared whole, so changing its
// wording in the program means changing the case too.
TEST_P(RestoreRefused, ChangesNothingAndSaysWhy) {
    const RefusedRestore& refused = GetParam();
    const fs::path source = refused.make(home_.root());
    Database database((folder_ / "pathwick.db").string());
    try {
        restore_backup(database, folder_.string(), source.string());
        ADD_FAILURE() << "restored from " << source;
    } catch (const std::exception& error) {
        EXPECT_EQ(std::string(error.what()), refused.reason);
    }
    EXPECT_EQ(notes(), (std::vector<std::string>{"1|/a|one", "2|/b|two"}));
    // The existence test has to come first, because listing a folder that is not there throws.
    // Either way, a refused restore leaves no copy of the notes behind.
    EXPECT_TRUE(!fs::exists(folder_ / "backups") || backup_names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    DailyBackup, RestoreRefused,
    ::testing::Values(
        RefusedRestore{"missing", [](const fs::path& folder) { return folder / "gone.db"; },
                       "no such file"},
        RefusedRestore{"a_folder", [](const fs::path& folder) { return folder; },
                       "it is not a file"},
        RefusedRestore{"the_database_itself",
                       [](const fs::path& folder) { return folder / "data" / "pathwick.db"; },
                       "it is the database itself"},
        RefusedRestore{"text",
                       [](const fs::path& folder) {
                           const fs::path file = folder / "notes.db";
                           // The temporary stream closes at the end of the statement, so the text
                           // is on disk before the path is returned.
                           std::ofstream(file) << "{\"format\": \"pathwick\"}\n";
                           return file;
                       },
                       "not a pathwick database: it is no SQLite database"},
        RefusedRestore{"another_programs_database",
                       [](const fs::path& folder) {
                           const fs::path file = folder / "other.db";
                           // This `notes` lacks file_path as well, but the expected reason is the
                           // missing table `groups`, so that has to be reported ahead of the
                           // column.
                           FixtureDb(file).exec("CREATE TABLE notes (id INTEGER, body TEXT)");
                           return file;
                       },
                       "not a pathwick database: it has no table groups"},
        RefusedRestore{"a_column_missing",
                       [](const fs::path& folder) {
                           const fs::path file = folder / "old.db";
                           FixtureDb db(file);
                           db.create_schema();
                           // SQLite refuses to drop a column that an index uses, so the index has
                           // to go first.
                           db.exec("DROP INDEX notes_file_path");
                           db.exec("ALTER TABLE notes DROP COLUMN file_path");
                           return file;
                       },
                       "not a pathwick database: its table notes has no column file_path"},
        RefusedRestore{"cut_short",
                       [](const fs::path& folder) {
                           const fs::path file = folder / "old.db";
                           {
                               // The inner block closes the database, so that everything is
                               // written out before the file is cut.
                               FixtureDb db(file);
                               db.create_schema();
                               for (int i = 0; i < 100; ++i)
                                   db.exec("INSERT INTO notes (note_text) VALUES (?)",
                                           {std::string(500, 'n')});
                           }
                           // 100 notes of 500 characters are 50,000 bytes, spread over many pages.
                           // Half the file still begins with the SQLite header, so it passes as a
                           // database and is refused as malformed, unlike the text file above.
                           fs::resize_file(file, fs::file_size(file) / 2);
                           return file;
                       },
                       "not a pathwick database: database disk image is malformed"}),
    testkit::CaseName());

}  // namespace
}  // namespace pathwick
