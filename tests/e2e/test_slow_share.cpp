// Stored paths on a share that answers slowly or never (tests/e2e/slow_fs.py,
// a FUSE file system whose look-ups wait on a gate file): start-up, the tray,
// showing the window and a double-click never wait for the file system. The
// rows show as missing paths until their answers come, then as files; a path
// whose look-up never returns ties up one thread, and "Exit" still ends the
// program.
#include <gtest/gtest.h>

#include <fstream>

#include "support/fixture_db.h"
#include "support/open_recorder.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr int kFilesOnShare = 20;
// In a folder of its own: look-ups into one folder of the share wait for one
// another, and this one never ends.
constexpr const char* kNeverAnswers = "down/never-answers.txt";
// The ungrouped section's rows, after its heading: the never-answering path,
// then the files.
constexpr int kNeverAnswersRow = 1;
constexpr int kFirstReportRow = 2;

// Pixels of the tree's text colours: blue for files, green for folders and
// missing paths; anti-aliasing only lightens them.
bool is_file_blue(std::uint32_t pixel) {
    const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return blue > 0xC0 && red < 0x60 && green < 0x60;
}

int file_blue_pixels(const Image& window) {
    int count = 0;
    for (std::uint32_t pixel : window.pixels) count += is_file_blue(pixel) ? 1 : 0;
    return count;
}

// The share, mounted for one test and taken away after it, whatever still
// waits on it.
class SlowShare {
  public:
    explicit SlowShare(XDisplaySession& session)
        : mount_(session.dirs().root() / "share"), gate_(session.dirs().root() / "server-up") {
        std::filesystem::create_directories(mount_);
        std::vector<std::string> command = {"/usr/bin/python3", PATHWICK_SLOW_FS, mount_.string(),
                                            gate_.string(), kNeverAnswers};
        for (int i = 1; i <= kFilesOnShare; ++i) command.push_back(file_name(i));
        process_ = &session.start(command);
        if (!wait_until([&] { return mounted(); }))
            session.fail("the share did not mount", *process_);
    }
    ~SlowShare() { disconnect(); }

    // Unmounted, its server gone: every request still waiting fails.
    void disconnect() {
        if (!process_) return;
        run_command({"fusermount3", "-uz", mount_.string()}, {}, mount_.parent_path());
        process_->stop();
        process_ = nullptr;
    }

    static std::string file_name(int i) { return "report-" + std::to_string(i) + ".txt"; }
    std::string path_of(const std::string& name) const { return (mount_ / name).string(); }
    void server_answers() { std::ofstream(gate_) << "up\n"; }

  private:
    bool mounted() const {
        std::ifstream mounts("/proc/self/mounts");
        for (std::string line; std::getline(mounts, line);) {
            if (line.find(" " + mount_.string() + " ") != std::string::npos) return true;
        }
        return false;
    }

    std::filesystem::path mount_;
    std::filesystem::path gate_;
    ChildProcess* process_;
};

TEST(SlowShare, NothingWaitsForTheFileSystem) {
    XDisplaySession session;
    // Any type: xdg-open cannot read a file of this share to tell its type.
    const OpenRecorder recorder(session,
                                {"text/plain", "application/octet-stream", "inode/x-empty"});
    SlowShare share(session);
    {
        FixtureDb db(session.dirs().db_path());
        db.create_schema();
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('n', ?)",
                {share.path_of(kNeverAnswers)});
        for (int i = 1; i <= kFilesOnShare; ++i) {
            db.exec("INSERT INTO notes (note_text, file_path) VALUES ('n', ?)",
                    {share.path_of(SlowShare::file_name(i))});
        }
    }

    // Every look-up is held while the program starts and shows its window.
    PathwickProcess app = PathwickProcess::start_shown(session);
    const auto window = app.main_window();
    ASSERT_TRUE(window);
    const auto waiting = session.x().capture(*window);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(file_blue_pixels(*waiting), 0) << "a row took a colour before its answer came";

    // The double-click's check waits too, and the window does not; hiding
    // and showing it again (a refresh of every row) drops no double-click.
    for (const int row : {kFirstReportRow, kNeverAnswersRow}) {
        app.select_tree_row(row);
        const auto selected = app.wait_for_selected_tree_row();
        ASSERT_TRUE(selected);
        app.double_click_tree_row(*selected);
    }
    session.key(kDefaultHotkey);
    EXPECT_TRUE(app.wait_until_main_window_hidden());
    session.key(kDefaultHotkey);
    ASSERT_TRUE(app.wait_for_main_window());
    EXPECT_FALSE(recorder.wait_for(1, kNothingHappens)) << "opened before the share answered";

    // The server answers: the files show as files, and the file that was
    // double-clicked opens.
    share.server_answers();
    EXPECT_TRUE(wait_until([&] {
        const auto shown = app.main_window();
        const auto image = shown ? session.x().capture(*shown) : std::nullopt;
        return image && file_blue_pixels(*image) > 0;
    }));
    ASSERT_TRUE(recorder.wait_for(1)) << app.process().stderr_text();
    EXPECT_EQ(recorder.opened(), std::vector<std::string>{share.path_of(SlowShare::file_name(1))});

    // One look-up still waits for ever; "Exit" ends the program all the same.
    // Only its last thread, held in the kernel by the share's request, stays
    // until the share goes away, as with a hard-mounted share of a server that
    // is down.
    app.choose_from_tray_menu(TrayMenuItem::exit);
    EXPECT_TRUE(app.wait_until_no_tray_icon());
    EXPECT_TRUE(app.wait_until_main_window_hidden());
    share.disconnect();
    EXPECT_EQ(app.process().wait_for_exit(), 0);
    EXPECT_EQ(app.process().stdout_text(), "");
}

}  // namespace
}  // namespace pathwick::testkit
