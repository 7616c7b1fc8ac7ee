// What a screen reader finds, through AT-SPI (at-spi2-core's bus, pyatspi):
// the program's windows are frames, the tree and the move window's list are
// named by what they are, every button by its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "desktop_checks.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

// An X session with its own message bus and a running accessibility bus. The bus is built from the
// session's folder and environment, so session must stay declared before it.
struct AccessibleDesktop {
    XDisplaySession session;
    SessionBus bus{session.dirs().root() / "bus", session.environment()};

    AccessibleDesktop() {
        // The launcher gets the private bus's address, so it claims org.a11y.Bus there and not on
        // the bus of whoever runs the tests. Waiting for that name keeps a test from asking before
        // the service is up.
        ChildProcess& launcher =
            session.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, {},
                          {bus.environment_entry()});
        if (!bus.wait_for_name("org.a11y.Bus", true)) {
            session.fail("the accessibility bus did not come up", launcher);
        }
    }

    std::vector<std::string> overrides() const {
        // The program must join the same bus as the launcher and the reading script. The second
        // entry makes Qt switch its accessibility on without waiting for a screen reader to
        // announce itself.
        return {bus.environment_entry(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    }

    // The program's accessible objects, "ROLE | NAME" a line, after pressing
    // `buttons` through their accessible action.
    std::vector<std::string> tree_after(const std::vector<std::string>& buttons) {
        std::vector<std::string> arguments = {"/usr/bin/python3", PATHWICK_ATSPI_TREE, "pathwick"};
        arguments.insert(arguments.end(), buttons.begin(), buttons.end());
        std::vector<std::string> environment = session.environment();
        environment.push_back(bus.environment_entry());
        const CommandResult result =
            run_command(arguments, environment, session.dirs().root(), milliseconds(30000));
        // This check does not end the helper: the lines read so far still go back, and the
        // script's error text appears in the report.
        EXPECT_EQ(result.status, 0) << result.err;
        std::vector<std::string> lines;
        std::istringstream text(result.out);
        for (std::string line; std::getline(text, line);) {
            // The leading spaces are dropped, so has() can match a whole line whatever its depth
            // in the tree.
            lines.push_back(line.substr(line.find_first_not_of(' ')));
        }
        return lines;
    }
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Reads the accessible tree three times: for the main window alone, then after opening the browse
// window and the move window by their buttons' accessible actions.
TEST(Accessibility, WindowsAreFramesAndControlsAreNamedByWhatTheyAre) {
    AccessibleDesktop desktop;
    {
        // The block closes the test's database connection before the program starts and opens the
        // same file.
        FixtureDb db(desktop.session.dirs().db_path());
        db.create_schema();
        db.exec("INSERT INTO groups (name) VALUES ('Work')");
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('a note', '/gone/a')");
    }
    PathwickProcess::Options options;
    options.environment_overrides = desktop.overrides();
    PathwickProcess app = PathwickProcess::start_shown(desktop.session, options);

    const std::vector<std::string> main = desktop.tree_after({});
    EXPECT_TRUE(has(main, "frame | pathwick")) << joined(main);
    EXPECT_TRUE(has(main, "tree | Paths and notes")) << joined(main);
    EXPECT_TRUE(has(main, "text | Hotkey:")) << joined(main);
    for (const std::string& line : main) {
        if (line.starts_with("push button")) {
            // A button without a name would come out as its role and separator with nothing after
            // them.
            EXPECT_NE(line, "push button | ");
        }
    }

    const std::vector<std::string> browse = desktop.tree_after({"Browse Filepath"});
    EXPECT_TRUE(has(browse, "frame | Browse Filepath")) << joined(browse);

    app.select_tree_row(1);
    // The selection is confirmed before the move button is pressed, since the key presses and the
    // accessible action reach the program by different routes.
    ASSERT_TRUE(app.wait_for_selected_tree_row());
    const std::vector<std::string> move = desktop.tree_after({"Move Filepath Btwn Groups"});
    EXPECT_TRUE(has(move, "frame | Move Filepath")) << joined(move);
    EXPECT_TRUE(has(move, "combo box | Group")) << joined(move);
}

}  // namespace
}  // namespace pathwick::testkit
