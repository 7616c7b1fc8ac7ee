// Start-up, memory and hotkey figures for pathwick beside the floor (a Qt
// program with a tray icon and nothing else), each in fresh X sessions like
// the end-to-end tests'. Not a test: it prints figures, it judges nothing.
//
//   e2e_figures [--runs N] [--notes N]
//
// pathwick starts on an existing database (empty unless --notes says how
// many paths to put in it). Per run and program: milliseconds from the
// process start to its tray icon docked; VmRSS three seconds after the start,
// hidden; milliseconds from the hotkey press (xdotool's start) to a new window
// viewable, for the first show and for the one after hiding it. Medians are
// printed last.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pathwick_driver.h"
#include "support/fixture_db.h"

namespace pathwick::testing::e2e {
namespace {

constexpr milliseconds kPoll{1};
constexpr auto kMemoryDelay = std::chrono::seconds(3);

struct Program {
    std::string label;
    std::vector<std::string> plain;        // for start-up and memory
    std::vector<std::string> with_hotkey;  // for the hotkey; empty: `plain` has one
    std::string class_instance;
    std::string title;
};

struct Figures {
    double dock_ms = 0;
    double rss_mb = 0;
    double first_show_ms = 0;
    double second_show_ms = 0;
};

double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

[[noreturn]] void give_up(const std::string& what, const ChildProcess& process) {
    throw std::runtime_error(what + "; its output:\n" + process.stdout_text() +
                             process.stderr_text());
}

bool docked(XClient& x, const WindowInfo& panel, const std::string& class_instance) {
    for (const WindowInfo& window : x.window_tree(panel.id)) {
        if (window.viewable && window.class_instance == class_instance) return true;
    }
    return false;
}

// Starts the program and waits, polling every millisecond, for its icon.
ChildProcess& start_and_dock(XDisplaySession& session, const Program& program,
                             const std::vector<std::string>& arguments, double* dock_ms) {
    const auto panel = find_tray_panel(session.x());
    if (!panel) throw std::runtime_error("no tray panel");
    const auto start = Clock::now();
    ChildProcess& process = session.start(arguments);
    if (!wait_until([&] { return docked(session.x(), *panel, program.class_instance); },
                    kDefaultWait, kPoll)) {
        give_up(program.label + " did not dock", process);
    }
    if (dock_ms) *dock_ms = elapsed_ms(start);
    return process;
}

// From xdotool's start to a top-level window (a window manager frame) that
// was not viewable before becoming viewable.
double show_latency(XDisplaySession& session, const ChildProcess& process, const Program& program) {
    XClient& x = session.x();
    const auto before = x.viewable_children(x.root());
    const std::set<xcb_window_t> already(before.begin(), before.end());
    const auto start = Clock::now();
    session.start({"xdotool", "key", "--delay", "0", kDefaultHotkey});
    const bool shown = wait_until(
        [&] {
            for (xcb_window_t window : x.viewable_children(x.root())) {
                if (!already.count(window)) return true;
            }
            return false;
        },
        kDefaultWait, kPoll);
    const double latency = elapsed_ms(start);
    if (!shown ||
        !wait_until([&] { return !visible_windows(x, process.pid(), program.title).empty(); })) {
        give_up(program.label + ": the hotkey showed no window", process);
    }
    return latency;
}

void hide_with_hotkey(XDisplaySession& session, const ChildProcess& process,
                      const Program& program) {
    session.key(kDefaultHotkey);
    if (!wait_until(
            [&] { return visible_windows(session.x(), process.pid(), program.title).empty(); })) {
        give_up(program.label + ": the hotkey did not hide the window", process);
    }
}

// The database of a program that has run before (a first start also
// creates the tables), with `notes` paths spread over 50 groups.
void write_database(const XDisplaySession& session, int notes) {
    FixtureDb db(session.dirs().db_path());
    db.create_schema();
    if (notes == 0) return;
    db.exec("BEGIN");
    constexpr int kGroups = 50;
    for (int group = 1; group <= kGroups; ++group) {
        db.exec("INSERT INTO groups (name) VALUES ('group " + std::to_string(group) + "')");
    }
    for (int note = 0; note < notes; ++note) {
        const std::string path_text = "/srv/files/item-" + std::to_string(note);
        db.exec("INSERT INTO notes (note_text, file_path) VALUES ('note " + std::to_string(note) +
                "', '" + path_text + "')");
        db.exec("INSERT INTO file_groups (file_path, group_id) VALUES ('" + path_text + "', " +
                std::to_string(note % kGroups + 1) + ")");
    }
    db.exec("COMMIT");
}

Figures measure_once(const Program& program, int notes) {
    XDisplaySession session;
    write_database(session, notes);
    Figures figures;
    const auto start = Clock::now();
    ChildProcess* process = &start_and_dock(session, program, program.plain, &figures.dock_ms);
    std::this_thread::sleep_until(start + kMemoryDelay);
    figures.rss_mb = static_cast<double>(resident_kilobytes(process->pid()).value_or(0)) / 1024.0;

    if (!program.with_hotkey.empty()) {
        process->stop();
        process = &start_and_dock(session, program, program.with_hotkey, nullptr);
    }
    figures.first_show_ms = show_latency(session, *process, program);
    hide_with_hotkey(session, *process, program);
    figures.second_show_ms = show_latency(session, *process, program);
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// How long xdotool itself takes from its start to its end for one key: the
// part of the hotkey figures that is not the program's.
double xdotool_ms() {
    XDisplaySession session;
    const auto start = Clock::now();
    session.run({"xdotool", "key", "--delay", "0", "F20"});
    return elapsed_ms(start);
}

struct Medians {
    double dock_ms, rss_mb, first_show_ms, second_show_ms;
};

Medians measure(const Program& program, int runs, int notes) {
    std::vector<double> dock, rss, first_show, second_show;
    for (int run = 1; run <= runs; ++run) {
        const Figures figures = measure_once(program, notes);
        std::printf(
            "%-10s run %d: dock %7.1f ms  VmRSS %6.1f MB  show %6.1f ms  re-show %6.1f ms\n",
            program.label.c_str(), run, figures.dock_ms, figures.rss_mb, figures.first_show_ms,
            figures.second_show_ms);
        std::fflush(stdout);
        dock.push_back(figures.dock_ms);
        rss.push_back(figures.rss_mb);
        first_show.push_back(figures.first_show_ms);
        second_show.push_back(figures.second_show_ms);
    }
    return {median(dock), median(rss), median(first_show), median(second_show)};
}

int int_option(int argc, char** argv, const char* name, int fallback) {
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], name) == 0) return std::atoi(argv[index + 1]);
    }
    return fallback;
}

void print_line(const char* what, double pathwick, double floor, const char* unit) {
    std::printf("%-28s %8.1f %-3s %8.1f %-3s  x%.2f\n", what, pathwick, unit, floor, unit,
                pathwick / floor);
}

}  // namespace
}  // namespace pathwick::testing::e2e

int main(int argc, char** argv) {
    using namespace pathwick::testing::e2e;
    const int runs = int_option(argc, argv, "--runs", 5);
    const int notes = int_option(argc, argv, "--notes", 0);
    const Program pathwick{.label = "pathwick",
                           .plain = {pathwick_executable().string()},
                           .with_hotkey = {},
                           .class_instance = "pathwick",
                           .title = kMainWindowTitle};
    const Program floor{.label = "floor",
                        .plain = {tray_floor_executable().string()},
                        .with_hotkey = {tray_floor_executable().string(), "--hotkey"},
                        .class_instance = "tray_floor",
                        .title = "tray_floor"};
    try {
        std::vector<double> xdotool;
        for (int run = 0; run < runs; ++run) xdotool.push_back(xdotool_ms());
        const Medians app = measure(pathwick, runs, notes);
        const Medians base = measure(floor, runs, 0);
        std::printf(
            "\nMedians of %d runs (pathwick with %d notes)    pathwick       floor    ratio\n",
            runs, notes);
        print_line("start to tray icon docked", app.dock_ms, base.dock_ms, "ms");
        print_line("VmRSS 3 s after start", app.rss_mb, base.rss_mb, "MB");
        print_line("hotkey to window, first", app.first_show_ms, base.first_show_ms, "ms");
        print_line("hotkey to window, again", app.second_show_ms, base.second_show_ms, "ms");
        std::printf("(xdotool alone, start to end of one key: %.1f ms, in each hotkey figure)\n",
                    median(xdotool));
    } catch (const std::exception& error) {
        std::cerr << "e2e_figures: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
