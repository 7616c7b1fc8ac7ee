// The store's requests on a real database file: what a read makes of odd
// stored values, and saving a note for a new path from two copies at once.
#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "db/engine/db_worker.h"
#include "db/engine/schema.h"
#include "db/note_store.h"
#include "support/fixture_db.h"
#include "support/temp_home.h"

namespace pathwick {
namespace {

using testkit::FixtureDb;
using testkit::TempHome;

class NoteStoreTest : public ::testing::Test {
  protected:
    std::filesystem::path db_file() const { return env_.root() / "notes.db"; }

    TempHome env_;
};

TEST_F(NoteStoreTest, ANumberThatIsNoneNamesTheTableTheColumnAndTheValue) {
    const struct {
        const char* id;  // as SQL
        std::int64_t number;
        const char* shown;  // nullptr: read as `number`
    } cases[] = {
        {"7", 7, nullptr},
        {"'7'", 7, nullptr},
        {"3.0", 3, nullptr},
        {"'abc'", 0, "the text \"abc\""},
        {"'12abc'", 0, "the text \"12abc\""},
        {"' 12'", 0, "the text \" 12\""},
        {"2.5", 0, "2.5"},
        {"NULL", 0, "NULL"},
        {"X'00'", 0, "a BLOB of 1 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        std::filesystem::remove(db_file());
        {
            // A table made by someone else: its id column takes any value.
            FixtureDb db(db_file());
            db.create_schema();
            db.exec("DROP TABLE Current_notes; CREATE TABLE Current_notes (id, note_text TEXT)");
            db.exec(std::string("INSERT INTO Current_notes VALUES (") + c.id + ", 'n')");
        }
        DbWorker worker(db_file().string());
        NoteStore store(worker);
        try {
            const std::vector<CurrentNote> notes = store.tree_contents().current_notes;
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(c.shown, nullptr) << "read as " << notes[0].id;
            EXPECT_EQ(notes[0].id, c.number);
        } catch (const DbError& e) {
            ASSERT_NE(c.shown, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()), std::string("table Current_notes, column id: ") +
                                                 c.shown + " is not a whole number");
        }
    }
}

TEST_F(NoteStoreTest, CopiesSavingANewPathAtOnceMakeOneRow) {
    {
        DbWorker worker(db_file().string());
        setup_database(worker);
    }
    constexpr int kCopies = 6;
    std::vector<std::unique_ptr<DbWorker>> workers;
    for (int i = 0; i < kCopies; ++i) {
        workers.push_back(std::make_unique<DbWorker>(db_file().string()));
    }
    std::barrier start(kCopies);
    std::vector<std::thread> copies;
    std::vector<std::string> errors(kCopies);
    for (int i = 0; i < kCopies; ++i) {
        copies.emplace_back([&, i] {
            NoteStore store(*workers[i]);
            start.arrive_and_wait();
            try {
                store.save_note(std::string("/new"), "copy " + std::to_string(i));
            } catch (const DbError& e) {
                errors[i] = e.what();
            }
        });
    }
    for (std::thread& copy : copies) copy.join();

    for (const std::string& error : errors) EXPECT_EQ(error, "");
    FixtureDb db(db_file());
    EXPECT_EQ(db.rows("SELECT count(*) FROM notes WHERE file_path = '/new'"),
              std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace pathwick
