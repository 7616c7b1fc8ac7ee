// Hotkey presses faster than the tree can be filled: with 10,000 notes in 10
// groups a refresh takes a while, and presses that arrive meanwhile must still
// each count once, so that the window ends up as the number of presses says,
// with a filled tree when it ends up shown.
#include <gtest/gtest.h>

#include <ostream>

#include "support/case_name.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr milliseconds kPressesApart{5};
// Longer than the burst itself (200 presses, 5 ms apart, as fast as the X
// server takes them while the window maps and unmaps) and the refresh after it.
constexpr milliseconds kSettleWait{20000};
// Ungrouped, the ten groups and Current Notes: the rows of a tree whose
// sections show no rows of their own.
constexpr int kSectionRows = 12;

struct BurstCase {
    const char* name;
    int presses;
    bool shown_after;
};

class HotkeyBurst : public ::testing::TestWithParam<BurstCase> {};

TEST_P(HotkeyBurst, EndsAsTheNumberOfPressesSays) {
    const BurstCase& burst = GetParam();
    XDisplaySession session(wide_screen());
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
            "INSERT INTO notes (file_path, note_text) "
            "SELECT '/srv/projects/' || i || '/report.txt', 'note ' || i FROM n;"
            "WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g WHERE i < 10) "
            "INSERT INTO groups (id, name) SELECT i, 'group ' || i FROM g;"
            "INSERT INTO file_groups (file_path, group_id) "
            "SELECT file_path, 1 + rowid % 10 FROM notes WHERE rowid % 2 = 0;");
    }
    PathwickProcess app = PathwickProcess::start(session);
    ASSERT_TRUE(app.wait_for_tray_icon(kStartupWait));

    session.key_repeatedly(kDefaultHotkey, burst.presses, kPressesApart);

    // Settled: in the state the count says, and staying there.
    auto in_final_state = [&] { return app.main_window().has_value() == burst.shown_after; };
    auto settled = [&] {
        return in_final_state() && !wait_until([&] { return !in_final_state(); }, kNothingHappens);
    };
    ASSERT_TRUE(wait_until(settled, kSettleWait))
        << "the window is " << (burst.shown_after ? "hidden" : "shown");
    if (burst.shown_after) {
        // Filled after the last press: notes below the sections. Read from
        // the screen, not through a selection: after such a burst the tree
        // may be drawn unfocused for a while, though X gave the window the
        // focus, and a selection then never shows its highlight.
        EXPECT_TRUE(wait_until([&] { return app.shown_tree_rows().value_or(0) > kSectionRows; },
                               kSettleWait))
            << "the tree holds only its sections: " << app.shown_tree_rows().value_or(-1)
            << " rows";
    }
    // And the next press still toggles.
    session.key(kDefaultHotkey);
    EXPECT_TRUE(wait_until([&] { return app.main_window().has_value() != burst.shown_after; }));
}

INSTANTIATE_TEST_SUITE_P(
    Presses, HotkeyBurst,
    ::testing::Values(BurstCase{.name = "Even", .presses = 200, .shown_after = false},
                      BurstCase{.name = "Odd", .presses = 201, .shown_after = true}),
    testkit::CaseName());

}  // namespace
}  // namespace pathwick::testkit
