// Start-up, memory and hotkey figures for pathwick beside the floor (a Qt
// program with a tray icon and nothing else, or with a bare tree of the same
// rows), each in fresh X sessions like the end-to-end tests'. Not a test: it
// prints figures, it judges nothing.
//
//   e2e_figures [--runs N] [--notes N] [--groups G] [--program PATH]
//               [--baseline PATH]
//
// pathwick (PATH, the one CMake built by default) runs twice: on a generated
// database of N notes in G groups (default 50,000 in 100; every tenth path
// in no group), and on an empty one; so does the --baseline build, when
// given (another build of pathwick, from before the indexes, on databases
// without them: figures before and after);
// the floor runs empty, and holding the same tree. Per run and program:
// - start to docked: from the process start to its tray icon docked;
// - start to shown: from the process start, the hotkey pressed as soon as
//   the icon docks, to the window viewable and the program answering again;
// - round trip: from a hotkey press that shows the window, the hotkey again
//   as soon as it is viewable, to the window hidden and the program
//   answering again;
// - VmRSS after the first show (once it answers), and 3 s after a start
//   without showing;
// - docked to answering: from the icon docked to the program answering, on
//   that start without showing (until then the icon is not painted and its
//   menu does not open).
// "Answering" is a _NET_WM_PING to the program's tray icon window and its
// reply, which the program's GUI thread sends once it is free to. The runs
// take turns, one of each program after another, so that whatever else the
// machine does weighs on all of them alike; each program gets a runtime
// folder on tmpfs when /dev/shm is one, as a desktop session's
// /run/user/UID is (the control channel's lock files are synced there).
// Medians are printed last, with the targets: each figure within twice one
// floor fill above the same figure on the empty database, and the empty
// program's start to docked within 1.2 times the bare tray's and its hidden
// memory within 1.15 times.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "notes_database.h"
#include "support/answer_probe.h"
#include "support/fixture_db.h"
#include "support/pathwick_driver.h"

namespace pathwick::testkit {
namespace {

constexpr milliseconds kPoll{1};
constexpr auto kMemoryDelay = std::chrono::seconds(3);
// The program before the indexes needed more than half a minute to answer.
constexpr milliseconds kLongWait{120000};

struct Program {
    std::string label;
    std::vector<std::string> arguments;
    std::string class_instance;
    std::string title;
    bool generated_database = false;
    // A build from before the indexes: the database as it left it.
    bool without_indexes = false;
};

struct Figures {
    double dock_ms = 0;
    double shown_ms = 0;
    double round_trip_ms = 0;
    double rss_shown_mb = 0;
    double rss_hidden_mb = 0;
    double dock_to_answer_ms = 0;
    double floor_fill_ms = 0;  // the floor with a tree only
};

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

[[noreturn]] void give_up(const std::string& what, const ChildProcess& process) {
    throw std::runtime_error(what + "; its output:\n" + process.stdout_text() +
                             process.stderr_text());
}

struct Run {
    XDisplaySession& session;
    const Program& program;
    ChildProcess* process = nullptr;
    xcb_window_t icon = XCB_WINDOW_NONE;
};

// Starts the program and waits, polling every millisecond, for its icon.
void start_and_dock(Run& run, double* dock_ms) {
    const auto panel = find_tray_panel(run.session.x());
    if (!panel) throw std::runtime_error("no tray panel");
    const auto start = Clock::now();
    run.process = &run.session.start(run.program.arguments);
    const bool docked = wait_until(
        [&] {
            for (const WindowInfo& window : run.session.x().window_tree(panel->id)) {
                if (window.viewable && window.class_instance == run.program.class_instance) {
                    run.icon = window.id;
                    return true;
                }
            }
            return false;
        },
        kLongWait, kPoll);
    if (!docked) give_up(run.program.label + " did not dock", *run.process);
    if (dock_ms) *dock_ms = elapsed_ms(start);
}

bool window_shown(Run& run) {
    return !visible_windows(run.session.x(), run.process->pid(), run.program.title).empty();
}

void press_hotkey(Run& run) {
    run.session.start({"xdotool", "key", "--delay", "0", kDefaultHotkey});
}

void wait_for(Run& run, bool shown, AnswerProbe& pinger) {
    if (!wait_until([&] { return window_shown(run) == shown; }, kLongWait, kPoll)) {
        give_up(
            run.program.label + ": the hotkey did not " + (shown ? "show" : "hide") + " the window",
            *run.process);
    }
    if (!pinger.answered(run.icon, kLongWait)) {
        give_up(run.program.label + " does not answer", *run.process);
    }
}

double resident_mb(const ChildProcess& process) {
    return static_cast<double>(resident_kilobytes(process.pid()).value_or(0)) / 1024.0;
}

double floor_fill_ms(const ChildProcess& process) {
    const std::string out = process.stdout_text();
    const auto at = out.find("fill ");
    return at == std::string::npos ? 0 : std::atof(out.c_str() + at + 5);
}

// The database of a program that has run before (a first start also
// creates the tables), generated when the program is to have one.
std::string write_database(const XDisplaySession& session, const Program& program,
                           bench::DatabaseShape shape) {
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    if (program.without_indexes) db.drop_indexes();
    if (program.generated_database) bench::fill_database(db.handle(), shape);
    return session.dirs().db_path().string();
}

// A private folder on tmpfs, removed with it; none where /dev/shm is not tmpfs.
class TmpfsRuntime {
  public:
    TmpfsRuntime() {
        std::string pattern = "/dev/shm/pathwick-figures-XXXXXX";
        if (std::filesystem::is_directory("/dev/shm") && mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TmpfsRuntime() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TmpfsRuntime(const TmpfsRuntime&) = delete;
    TmpfsRuntime& operator=(const TmpfsRuntime&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

Figures measure_once(const Program& program, bench::DatabaseShape shape) {
    XDisplaySession session;
    const std::string db_path = write_database(session, program, shape);
    const TmpfsRuntime runtime;
    Program with_db = program;
    for (std::string& argument : with_db.arguments) {
        if (argument == "DB") argument = db_path;
    }
    // Through env for every program alike, with or without the tmpfs folder.
    std::vector<std::string> through_env = {"env"};
    if (!runtime.path().empty()) through_env.push_back("XDG_RUNTIME_DIR=" + runtime.path());
    with_db.arguments.insert(with_db.arguments.begin(), through_env.begin(), through_env.end());
    AnswerProbe pinger(session.display());
    Figures figures;

    Run run{session, with_db};
    const auto start = Clock::now();
    start_and_dock(run, &figures.dock_ms);
    press_hotkey(run);
    wait_for(run, true, pinger);
    figures.shown_ms = elapsed_ms(start);
    figures.rss_shown_mb = resident_mb(*run.process);
    figures.floor_fill_ms = floor_fill_ms(*run.process);
    press_hotkey(run);
    wait_for(run, false, pinger);

    const auto round_trip = Clock::now();
    press_hotkey(run);
    wait_for(run, true, pinger);
    press_hotkey(run);
    wait_for(run, false, pinger);
    figures.round_trip_ms = elapsed_ms(round_trip);
    run.process->stop();

    Run hidden{session, with_db};
    const auto hidden_start = Clock::now();
    start_and_dock(hidden, nullptr);
    const auto docked = Clock::now();
    if (!pinger.answered(hidden.icon, kLongWait)) {
        give_up(program.label + " does not answer", *hidden.process);
    }
    figures.dock_to_answer_ms = elapsed_ms(docked);
    std::this_thread::sleep_until(hidden_start + kMemoryDelay);
    figures.rss_hidden_mb = resident_mb(*hidden.process);
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Figures measure_one(const Program& program, int run, bench::DatabaseShape shape) {
    const Figures f = measure_once(program, shape);
    std::printf(
        "%-16s run %d: dock %8.1f  answering %8.1f later  shown %8.1f  round trip %8.1f ms  "
        "VmRSS shown %6.1f  hidden %6.1f MB\n",
        program.label.c_str(), run, f.dock_ms, f.dock_to_answer_ms, f.shown_ms, f.round_trip_ms,
        f.rss_shown_mb, f.rss_hidden_mb);
    std::fflush(stdout);
    return f;
}

Figures medians(const std::vector<Figures>& all) {
    const auto of = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : all) values.push_back(f.*field);
        return median(values);
    };
    return {.dock_ms = of(&Figures::dock_ms),
            .shown_ms = of(&Figures::shown_ms),
            .round_trip_ms = of(&Figures::round_trip_ms),
            .rss_shown_mb = of(&Figures::rss_shown_mb),
            .rss_hidden_mb = of(&Figures::rss_hidden_mb),
            .dock_to_answer_ms = of(&Figures::dock_to_answer_ms),
            .floor_fill_ms = of(&Figures::floor_fill_ms)};
}

const char* string_option(int argc, char** argv, const char* name, const char* fallback) {
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], name) == 0) return argv[index + 1];
    }
    return fallback;
}

int int_option(int argc, char** argv, const char* name, int fallback) {
    const char* value = string_option(argc, argv, name, nullptr);
    return value ? std::atoi(value) : fallback;
}

void print_row(const char* what, double Figures::*field, const std::vector<Figures>& columns,
               const char* unit) {
    std::printf("%-41s", what);
    for (const Figures& column : columns) std::printf(" %12.1f", column.*field);
    std::printf("  %s\n", unit);
}

void print_ratio(const char* what, double program, double floor, double target) {
    std::printf("%-34s %8.2f x the bare tray (%.1f / %.1f); target %.2f x: %s\n", what,
                program / floor, program, floor, target,
                program <= target * floor ? "met" : "NOT met");
}

void print_target(const char* what, double full, double empty, double fill) {
    std::printf("%-34s %8.1f ms above empty; target %8.1f ms (2 x %.1f): %s\n", what, full - empty,
                2 * fill, fill, full - empty <= 2 * fill ? "met" : "NOT met");
}

}  // namespace
}  // namespace pathwick::testkit

int main(int argc, char** argv) {
    using namespace pathwick::testkit;
    const int runs = int_option(argc, argv, "--runs", 5);
    const pathwick::bench::DatabaseShape shape{int_option(argc, argv, "--notes", 50000),
                                               int_option(argc, argv, "--groups", 100)};
    const std::string program_path =
        string_option(argc, argv, "--program", pathwick_executable().c_str());
    const std::string floor_path = tray_floor_executable().string();
    const Program full{"pathwick", {program_path}, "pathwick", kMainWindowTitle, true};
    const Program empty{"pathwick empty", {program_path}, "pathwick", kMainWindowTitle, false};
    const Program floor_tree{
        "floor tree", {floor_path, "--hotkey", "--tree", "DB"}, "tray_floor", "tray_floor", true};
    const Program floor_empty{
        "floor empty", {floor_path, "--hotkey"}, "tray_floor", "tray_floor", false};
    std::vector<Program> programs = {full, empty};
    std::vector<const char*> headings = {"pathwick", "empty"};
    if (const char* baseline = string_option(argc, argv, "--baseline", nullptr)) {
        // Without the indexes, as a build from before them left its database.
        programs.push_back({"baseline", {baseline}, "pathwick", kMainWindowTitle, true, true});
        programs.push_back(
            {"baseline empty", {baseline}, "pathwick", kMainWindowTitle, false, true});
        headings.insert(headings.end(), {"baseline", "base empty"});
    }
    programs.insert(programs.end(), {floor_tree, floor_empty});
    headings.insert(headings.end(), {"floor tree", "floor empty"});
    try {
        // One run of each program in turn, then the next round.
        std::vector<std::vector<Figures>> all(programs.size());
        for (int run = 1; run <= runs; ++run) {
            for (std::size_t index = 0; index < programs.size(); ++index) {
                all[index].push_back(measure_one(programs[index], run, shape));
            }
        }
        std::vector<Figures> columns;
        for (const std::vector<Figures>& figures : all) columns.push_back(medians(figures));
        std::printf("\nMedians of %d runs; %d notes in %d groups", runs, shape.notes, shape.groups);
        for (const char* heading : headings) std::printf(" %12s", heading);
        std::printf("\n");
        print_row("start to tray icon docked", &Figures::dock_ms, columns, "ms");
        print_row("icon docked to answering", &Figures::dock_to_answer_ms, columns, "ms");
        print_row("start to shown window, answering", &Figures::shown_ms, columns, "ms");
        print_row("show-then-hide round trip", &Figures::round_trip_ms, columns, "ms");
        print_row("VmRSS after the first show", &Figures::rss_shown_mb, columns, "MB");
        print_row("VmRSS 3 s after start, hidden", &Figures::rss_hidden_mb, columns, "MB");
        const double fill = columns[columns.size() - 2].floor_fill_ms;
        std::printf("one floor fill of the same tree: %.1f ms\n", fill);
        for (std::size_t first = 0; first + 2 < columns.size(); first += 2) {
            std::printf("%s:\n", headings[first]);
            print_target("start to shown window", columns[first].shown_ms,
                         columns[first + 1].shown_ms, fill);
            print_target("show-then-hide round trip", columns[first].round_trip_ms,
                         columns[first + 1].round_trip_ms, fill);
            print_ratio("start to tray icon docked, empty", columns[first + 1].dock_ms,
                        columns.back().dock_ms, 1.2);
            print_ratio("VmRSS 3 s after start, hidden, empty", columns[first + 1].rss_hidden_mb,
                        columns.back().rss_hidden_mb, 1.15);
        }
    } catch (const std::exception& error) {
        std::cerr << "e2e_figures: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
