// "Exit" from the tray menu while one of the program's dialogs waits. With an
// XEmbed tray the icon is a window of the program itself, so a dialog modal
// to the whole application would block its menu; the dialogs are modal to
// the main window only, and Exit has to get through.
#include <gtest/gtest.h>

#include <ostream>

#include "support/case_name.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

struct DialogCase {
    const char* name;
    const char* button;
    const char* dialog_title;
    // Typed into the dialog before Exit. The dialog is closed, not answered,
    // so none of it may be stored: `stored_query` must find nothing afterwards.
    const char* typed_text;
    const char* stored_query;
};

class ExitWithDialog : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ExitWithDialog, EndsWithStatusZeroAndStoresNothing) {
    const DialogCase& dialog_case = GetParam();
    XDisplaySession session;
    PathwickProcess app = PathwickProcess::start_shown(session);

    app.press_button(dialog_case.button);
    const auto dialog = app.wait_for_window(dialog_case.dialog_title);
    ASSERT_TRUE(dialog) << "no \"" << dialog_case.dialog_title << "\" window";
    if (dialog_case.typed_text) session.type_text(dialog_case.typed_text);

    app.choose_from_tray_menu(TrayMenuItem::exit);
    ASSERT_EQ(app.process().wait_for_exit(), 0) << app.process().stderr_text();
    EXPECT_TRUE(app.wait_until_no_tray_icon());
    if (dialog_case.stored_query) {
        FixtureDb db(session.dirs().db_path());
        EXPECT_TRUE(db.rows(dialog_case.stored_query).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ExitWithDialog,
    ::testing::Values(DialogCase{.name = "NewGroupPrompt",
                                 .button = "Create New Group",
                                 .dialog_title = "New Group",
                                 .typed_text = "Half typed",
                                 .stored_query = "SELECT name FROM groups"},
                      // Nothing selected: "Delete Group" answers with a message box.
                      DialogCase{.name = "MessageBox",
                                 .button = "Delete Group",
                                 .dialog_title = "Warning",
                                 .typed_text = nullptr,
                                 .stored_query = nullptr},
                      DialogCase{.name = "NoteDialog",
                                 .button = "Create/Edit Current Notes",
                                 .dialog_title = "Add Current Note",
                                 .typed_text = nullptr,
                                 .stored_query = nullptr}),
    testkit::CaseName());

}  // namespace
}  // namespace pathwick::testkit
