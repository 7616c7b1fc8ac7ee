// Drag reordering with a real pointer: the pressed row is the only one
// highlighted while the button is held, the rows passed over are not swept
// into the selection, and the moved row is what the next action works on.
#include <gtest/gtest.h>

#include "support/fixture_db.h"
#include "support/pathwick_driver.h"
#include "support/tree_image.h"

namespace pathwick::testkit {
namespace {

// The tree's rows: "Ungrouped" with /srv/A to /srv/D below it, then "Current Notes".
enum Row { kUngrouped, kA, kB, kC, kD, kCurrentNotes };
// In the tree's first column, past the indentation of the rows below a section.
constexpr int kRowX = 80;

std::vector<RowBand> highlighted_rows(PathwickProcess& app) {
    const auto window = app.main_window();
    const auto image = window ? app.session().x().capture(*window) : std::nullopt;
    return image ? find_selected_rows(*image) : std::vector<RowBand>{};
}

// Where row `index` is: found by selecting it from the keyboard.
std::optional<RowBand> locate_row(PathwickProcess& app, int index) {
    app.select_tree_row(index);
    const auto row = app.wait_for_selected_tree_row();
    // The band moves as the keys arrive; wait until it has settled on the row.
    std::optional<RowBand> settled;
    wait_until(
        [&] {
            const auto rows = highlighted_rows(app);
            if (rows.size() != 1) return false;
            const bool same = settled && settled->top == rows[0].top;
            settled = rows[0];
            return same;
        },
        kDefaultWait);
    return row ? settled : std::nullopt;
}

TEST(DragReorder, TheMovedRowIsTheOnlySelectionDuringAndAfterTheDrag) {
    XDisplaySession session(wide_screen());
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec(
            "INSERT INTO notes (note_text, file_path) VALUES ('a', '/srv/A'), ('b', '/srv/B'),"
            " ('c', '/srv/C'), ('d', '/srv/D');");
    }
    PathwickProcess app = PathwickProcess::start_shown(session);
    const auto window = app.main_window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(app.wait_until_active(*window));

    const auto row_b = locate_row(app, kB);
    const auto row_d = locate_row(app, kD);
    ASSERT_TRUE(row_b && row_d);
    const int row_height = (row_d->top - row_b->top) / (kD - kB);
    ASSERT_GT(row_height, 0);
    const int middle_c = row_b->middle() + row_height;

    // Press on D, move over C and B with the button held.
    session.press_and_move(window->id, kRowX, {row_d->middle(), middle_c, row_b->middle()});
    const auto during = highlighted_rows(app);
    session.release_button();
    ASSERT_EQ(during.size(), 1u) << "rows highlighted during the drag";
    EXPECT_EQ(during[0].top, row_d->top) << "the pressed row, still in its place";
    EXPECT_EQ(during[0].bottom - during[0].top, row_d->bottom - row_d->top);

    // D now sits where B was, and it alone is selected.
    std::vector<RowBand> after;
    EXPECT_TRUE(wait_until([&] {
        after = highlighted_rows(app);
        return after.size() == 1 && after[0].top == row_b->top;
    })) << "highlighted bands: "
        << after.size();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].bottom - after[0].top, row_b->bottom - row_b->top);

    // So "Delete Filepath" asks about D and deletes it.
    app.press_button("Delete Filepath");
    ASSERT_TRUE(app.wait_for_window("Confirm"));
    session.key("Return");
    FixtureDb db(session.dirs().db_path());
    std::vector<std::string> left;
    EXPECT_TRUE(wait_until([&] {
        try {
            left = db.rows("SELECT file_path FROM notes ORDER BY file_path");
        } catch (const std::exception&) {
            return false;  // the program's delete holds the lock just now
        }
        return left == std::vector<std::string>{"/srv/A", "/srv/B", "/srv/C"};
    })) << "left: "
        << ::testing::PrintToString(left);
}

}  // namespace
}  // namespace pathwick::testkit
