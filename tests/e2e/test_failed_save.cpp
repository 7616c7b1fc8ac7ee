// A note saved while another process holds the database's write lock: after
// the wait the save fails, an "Error" box says so, and the note editor comes
// back holding the typed text, which a second "Save" stores once the lock is
// gone. Nothing typed is lost.
#include <gtest/gtest.h>

#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr const char* kEditorTitle = "Add Current Note";
constexpr const char* kNote = "Call the printer people, ask for Dana";

// The note dialog's "Save" and text box, as in the browse flow.
constexpr int kSaveFromRight = 40;
constexpr int kSaveFromBottom = 22;
constexpr int kTextBoxY = 60;

// A request waits 5 s for a lock before it fails; the box comes after that.
constexpr milliseconds kLockWait{15000};

bool window_shown(PathwickProcess& app, const std::string& title) {
    return !visible_windows(app.session().x(), app.pid(), title).empty();
}

void click_save(XDisplaySession& session, const WindowInfo& editor) {
    session.click(editor.id, editor.width - kSaveFromRight, editor.height - kSaveFromBottom);
}

TEST(FailedSave, LockedDatabaseShowsErrorAndTheEditorComesBackWithTheText) {
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start_shown(session);

    app.press_button("Create/Edit Current Notes");
    const auto editor = app.wait_for_window(kEditorTitle);
    ASSERT_TRUE(editor) << "no \"" << kEditorTitle << "\" dialog";
    session.click(editor->id, editor->width / 2, kTextBoxY);
    session.type_text(kNote);

    FixtureDb other_process(session.dirs().db_path());
    other_process.exec("BEGIN IMMEDIATE");  // holds the write lock
    click_save(session, *editor);

    const auto error_box = app.wait_for_window("Error", kLockWait);
    ASSERT_TRUE(error_box) << "no \"Error\" box after the failed save";
    other_process.exec("COMMIT");
    EXPECT_TRUE(other_process.rows("SELECT note_text FROM Current_notes").empty());
    ASSERT_TRUE(app.wait_until_active(*error_box));
    session.key("Return");

    const auto editor_again = app.wait_for_window(kEditorTitle);
    ASSERT_TRUE(editor_again) << "the note editor did not come back";
    ASSERT_TRUE(app.wait_until_active(*editor_again));
    click_save(session, *editor_again);
    ASSERT_TRUE(wait_until([&] { return !window_shown(app, kEditorTitle); }))
        << "the note editor is still open";

    EXPECT_EQ(other_process.rows("SELECT note_text FROM Current_notes"),
              std::vector<std::string>{kNote});
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();
}

}  // namespace
}  // namespace pathwick::testkit
