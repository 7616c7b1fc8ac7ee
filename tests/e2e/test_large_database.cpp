// A database of 10,000 notes: the window shows every section, and each
// section holds as many rows as the database gives it. Read from the screen
// and walked from the keyboard, as a user would; nothing here is timed.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "notes_database.h"
#include "support/answer_probe.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {

// Found by gtest beside RowKind, for readable failures.
void PrintTo(RowKind kind, std::ostream* out);
void PrintTo(RowKind kind, std::ostream* out) {
    *out << (kind == RowKind::section ? "a section row" : "a row below a section");
}

namespace {

constexpr bench::DatabaseShape kShape{10000, 10};
// The generated database's Current notes (notes_database.cpp).
constexpr int kCurrentNotes = 6;

struct Section {
    std::string name;
    int rows;
};

// What the tree must show, from the database: "Ungrouped", the groups in id
// order, "Current Notes". The generated paths are distinct, each in at most
// one group.
std::vector<Section> expected_sections(FixtureDb& db) {
    const auto count = [&](const std::string& sql) { return std::stoi(db.rows(sql).at(0)); };
    std::vector<Section> sections{
        {"Ungrouped",
         count("SELECT count(*) FROM notes WHERE file_path NOT IN (SELECT file_path FROM "
               "file_groups)")}};
    for (const std::string& id : db.rows("SELECT id FROM groups ORDER BY id")) {
        sections.push_back(
            {"group " + id, count("SELECT count(*) FROM file_groups WHERE group_id = " + id)});
    }
    sections.push_back({"Current Notes", count("SELECT count(*) FROM Current_notes")});
    return sections;
}

class LargeDatabase : public ::testing::Test {
  protected:
    void SetUp() override {
        FixtureDb db(session_.dirs().db_path());
        db.create_schema();
        bench::fill_database(db.handle(), kShape);
        sections_ = expected_sections(db);
        ASSERT_EQ(sections_.back().rows, kCurrentNotes);

        app_.emplace(PathwickProcess::start(session_));
        ASSERT_TRUE(app_->wait_for_tray_icon()) << app_->process().stderr_text();
        session_.key(kDefaultHotkey);
        ASSERT_TRUE(app_->wait_for_main_window()) << app_->process().stderr_text();
    }

    // `keys` (xdotool's names) `times` over, as fast as the server takes
    // them: a walk over ten thousand rows.
    void press(const std::vector<std::string>& keys, int times = 1) {
        std::vector<std::string> arguments = {"xdotool", "key", "--delay", "0"};
        for (int i = 0; i < times; ++i) arguments.insert(arguments.end(), keys.begin(), keys.end());
        ASSERT_EQ(session_.run(arguments).status, 0);
    }

    // Once every key sent so far has reached the tree and the window shows it.
    std::optional<Image> settled_capture() {
        const auto icon = app_->tray_icon();
        if (!icon || !probe_.settled(icon->id, kDefaultWait)) return std::nullopt;
        std::optional<Image> last;
        std::optional<Image> image;
        wait_until([&] {
            last = std::move(image);
            const auto window = app_->main_window();
            image = window ? session_.x().capture(*window) : std::nullopt;
            return image && last && image->pixels == last->pixels;
        });
        return image;
    }

    std::optional<RowKind> selected_kind() {
        const auto image = settled_capture();
        return image ? selected_row_kind(*image) : std::nullopt;
    }

    XDisplaySession session_;
    AnswerProbe probe_{session_.display()};
    std::optional<PathwickProcess> app_;
    std::vector<Section> sections_;
};

TEST_F(LargeDatabase, ShowsEverySectionWithAllItsRows) {
    // Every section closed from the keyboard: the section rows alone fit on screen.
    app_->focus_hotkey_entry();
    session_.key("shift+Tab Home");
    press({"Left", "Down"}, static_cast<int>(sections_.size()));
    press({"ctrl+space"});  // the last section unselected, so that no row is highlighted
    app_->focus_hotkey_entry();
    const auto closed = settled_capture();
    ASSERT_TRUE(closed);
    EXPECT_EQ(count_tree_text_rows(*closed), static_cast<int>(sections_.size()));

    // Each section opened in turn and walked row by row: after its rows the
    // next step must reach the next section, not one row early or late.
    app_->focus_hotkey_entry();
    session_.key("shift+Tab Home");
    ASSERT_EQ(selected_kind(), RowKind::section);
    for (std::size_t i = 0; i + 1 < sections_.size(); ++i) {
        SCOPED_TRACE(sections_[i].name);
        press({"Right"});
        press({"Down"}, sections_[i].rows);
        EXPECT_EQ(selected_kind(), RowKind::below_section);
        press({"Down"});
        ASSERT_EQ(selected_kind(), RowKind::section);
    }
    // "Current Notes" last: from its last row back up to it.
    press({"Right"});
    press({"End"});
    press({"Up"}, sections_.back().rows);
    EXPECT_EQ(selected_kind(), RowKind::section);
    press({"Up"});
    EXPECT_EQ(selected_kind(), RowKind::below_section);
}

}  // namespace
}  // namespace pathwick::testkit
