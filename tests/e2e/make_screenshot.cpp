// Takes the screenshots in docs/: the main window shown with a few notes and
// groups, beside the docked tray icon, in a private Xvfb session; then the
// same window while the find field narrows it to "backup".
//
//   e2e_screenshot OUT.png FIND_OUT.png
#include <iostream>
#include <string>

#include "support/fixture_db.h"
#include "support/pathwick_driver.h"
#include "support/tree_image.h"

namespace pathwick::testkit {
namespace {

// Paths that exist on a Debian system show as files (blue) or folders
// (green); a path that does not exist shows as a folder.
constexpr const char* kFixture =
    "INSERT INTO groups (name) VALUES ('Server setup'), ('Desktop');"
    "INSERT INTO notes (note_text, file_path) VALUES"
    " ('api.test = 127.0.0.1', '/etc/hosts'),"
    " ('look here when the disk fills', '/var/log'),"
    " ('backup disk: /mnt/backup', '/etc/fstab'),"
    " ('nightly backup job', '/etc/cron.d'),"
    " ('launchers of installed apps', '/usr/share/applications'),"
    " ('fonts for every user', '/usr/share/fonts');"
    "INSERT INTO file_groups (file_path, group_id) VALUES"
    " ('/etc/fstab', 1), ('/etc/cron.d', 1), ('/usr/share/applications', 2),"
    " ('/usr/share/fonts', 2);"
    "INSERT INTO Current_notes (note_text) VALUES ('Renew the TLS certificate'),"
    " ('Ask Sam about the backups');";
constexpr int kFixtureRows = 12;  // four sections, six paths, two current notes
// The sections, /etc/fstab and /etc/cron.d, and the second Current note.
constexpr int kFixtureRowsHoldingBackup = 7;

void write_fixture(const XDisplaySession& session) {
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    db.exec(kFixture);
}

int take_screenshots(const std::filesystem::path& out_file,
                     const std::filesystem::path& find_out_file) {
    SessionOptions options;
    options.screen_width = 1600;
    options.screen_height = 640;
    XDisplaySession session(options);
    write_fixture(session);
    PathwickProcess app = PathwickProcess::start_shown(session);
    const bool filled = wait_until([&] {
        const auto window = app.main_window();
        const auto image = window ? session.x().capture(*window) : std::nullopt;
        return image && count_tree_text_rows(*image) == kFixtureRows;
    });
    if (!filled) throw std::runtime_error("the tree did not fill");
    session.screenshot(out_file);

    session.key("ctrl+f");
    session.type_text("backup");
    const bool narrowed = wait_until([&] {
        const auto window = app.main_window();
        const auto image = window ? session.x().capture(*window) : std::nullopt;
        return image && count_tree_text_rows(*image) == kFixtureRowsHoldingBackup;
    });
    if (!narrowed) throw std::runtime_error("the find did not narrow the tree");
    session.screenshot(find_out_file);
    return 0;
}

}  // namespace
}  // namespace pathwick::testkit

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: e2e_screenshot OUT.png FIND_OUT.png" << std::endl;
        return 2;
    }
    try {
        return pathwick::testkit::take_screenshots(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "e2e_screenshot: " << error.what() << std::endl;
        return 1;
    }
}
