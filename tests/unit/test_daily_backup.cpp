// The daily copy of the database: whole, private, one a day, the newest seven
// kept, and a failure that is one line and never a stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "app/daily_backup.h"
#include "db/database.h"
#include "support/fixture_db.h"
#include "support/stream_capture.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

namespace fs = std::filesystem;
using testkit::FixtureDb;

class DailyBackup : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(folder_);
        FixtureDb db(folder_ / "pathwick.db");
        db.create_schema();
        db.exec("INSERT INTO notes (file_path, note_text) VALUES ('/a', 'one'), ('/b', 'two')");
    }

    fs::path backup_of(const std::string& day) const {
        return folder_ / "backups" / ("pathwick-" + day + ".db");
    }

    testkit::TempHome home_;
    fs::path folder_ = home_.root() / "data";
};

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
    EXPECT_EQ(fs::status(last).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    {
        FixtureDb copy(last);
        EXPECT_EQ(copy.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_EQ(copy.rows("SELECT file_path, note_text FROM notes ORDER BY id"),
                  (std::vector<std::string>{"/a|one", "/b|two"}));
    }

    // The same day again: the copy made that day stays as it was.
    database.store().save_note(std::string("/c"), "three");
    EXPECT_EQ(back_up_for_the_day(database, folder_.string(), "2026-12-09"), "");
    FixtureDb copy(last);
    EXPECT_EQ(copy.rows("SELECT count(*) FROM notes"), std::vector<std::string>{"2"});
}

TEST_F(DailyBackup, AFailureIsOneLineOnStandardErrorAndNoStop) {
    // A file where the folder of backups would go.
    FixtureDb(folder_ / "backups");
    Database database((folder_ / "pathwick.db").string());
    testkit::StreamCapture err(std::cerr);
    const std::string reason = back_up_for_the_day(database, folder_.string(), "2026-12-21");
    EXPECT_NE(reason, "");
    const std::string line = err.text().toStdString();
    EXPECT_EQ(line.rfind("pathwick: the daily backup ", 0), 0u) << line;
    EXPECT_NE(line.find(reason), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    // The database itself goes on.
    EXPECT_NO_THROW(database.store().save_note(std::string("/d"), "four"));
}

}  // namespace
}  // namespace pathwick
