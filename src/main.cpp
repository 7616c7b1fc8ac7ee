#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QStringList>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>

#include "app/desktop/display_check.h"
#include "app/desktop/session_bus_check.h"
#include "app/notes_files/daily_backup.h"
#include "app/notes_files/data_directory.h"
#include "app/notes_files/file_system_path.h"
#include "app/notes_files/import_handover.h"
#include "app/notes_files/note_from_command.h"
#include "app/notes_files/notes_export.h"
#include "app/notes_files/notes_import.h"
#include "app/pathwick_app.h"
#include "app/process/command_arguments.h"
#include "app/process/command_failure.h"
#include "app/process/command_line.h"
#include "app/process/control_channel.h"
#include "app/process/parent_console.h"
#include "app/process/relink_command.h"
#include "app/process/startup_error.h"
#include "ui/dialogs.h"
#include "ui/path_text.h"

namespace {

constexpr int kSessionBusWaitMs = 2000;

std::string named_data_directory() {
    QCoreApplication::setOrganizationName("Tessilune");
    QCoreApplication::setApplicationName("pathwick");
    return pathwick::data_directory();
}

int export_notes(const QString& target) {
    pathwick::use_the_parent_console();
    return pathwick::export_notes(named_data_directory(), pathwick::file_name_of(target));
}

// With a copy running, the command reads and checks the file, the copy
// merges it (and shows its rows), and the command prints the copy's report;
// with none, the command merges it itself.
int import_notes(const QString& source) {
    pathwick::use_the_parent_console();
    const std::string data_folder = named_data_directory();
    const std::string name = pathwick::file_name_of(source);
    const pathwick::ControlLocation control = pathwick::control_location();
    if (!control.problem.isEmpty() || !pathwick::channel_is_held(control.socket_path)) {
        return pathwick::import_notes(data_folder, name);
    }
    const pathwick::CheckedImport checked = pathwick::read_checked_import(name);
    if (!checked.problem.empty()) {
        std::cerr << checked.problem << std::endl;
        return 1;
    }
    pathwick::ControlRequest request{pathwick::ControlCommand::import_notes,
                                     {},
                                     QByteArray::fromStdString(checked.text),
                                     nullptr};
    if (const QString too_long = pathwick::request_too_long(request); !too_long.isEmpty()) {
        std::cerr << too_long.toStdString() << std::endl;
        return 1;
    }
    pathwick::ControlOutcome outcome;
    pathwick::Handover handover =
        pathwick::deliver_or_claim(control.socket_path, request, &outcome);
    switch (handover.delivery) {
        case pathwick::Delivery::delivered:
            if (outcome.done) {
                std::cout << outcome.text.toStdString() << std::flush;
                return 0;
            }
            std::cerr << pathwick::import_refusal(name, outcome.text.toStdString()) << std::endl;
            return 1;
        case pathwick::Delivery::no_copy:
            // Ended meanwhile: nobody else holds the notes open.
            handover.claim.reset();
            return pathwick::import_text(data_folder, name, checked.text);
        case pathwick::Delivery::gave_up:
            std::cerr << pathwick::import_refusal(
                             name, "the running pathwick took the file, then said nothing for " +
                                       std::to_string(pathwick::kResultSilenceSeconds) +
                                       " seconds; whether it was merged, its window shows")
                      << std::endl;
            return 1;
        case pathwick::Delivery::no_answer:
        case pathwick::Delivery::refused:
            std::cerr << pathwick::import_refusal(
                             name, "the running pathwick did not answer within " +
                                       std::to_string(pathwick::kAcknowledgementSeconds) +
                                       " seconds; it may be busy or hung")
                      << std::endl;
            return 1;
    }
    return 1;
}

pathwick::ControlCommand control_command_of(pathwick::CommandAction action) {
    switch (action) {
        case pathwick::CommandAction::toggle:
            return pathwick::ControlCommand::toggle;
        case pathwick::CommandAction::note:
            return pathwick::ControlCommand::note;
        case pathwick::CommandAction::quit:
            return pathwick::ControlCommand::quit;
        default:
            return pathwick::ControlCommand::show;
    }
}

// Prints what the user asked for, or why it cannot be done, where the
// command was typed, and gives the exit status.
int say(std::ostream& stream, const std::string& text, int status) {
    pathwick::use_the_parent_console();
    stream << text << std::flush;
    return status;
}

int refuse(const std::string& line) {
    return say(std::cerr, line + "\n", 1);
}

// A command that could not be done: standard error, and a box where no
// terminal shows that line.
int fail(const QString& lines, const pathwick::CommandLine& command, int& argc, char** argv) {
    pathwick::report_command_failure(lines, command.platform, argc, argv);
    return 1;
}

// The copy that a command starts works in the home folder (Windows: the data
// folder), whatever folder the file manager or the menu started it in; so
// does a plain start in the program's own folder. Another plain start keeps
// the folder it was started in, and its settings file.
void move_to_the_resident_folder() {
    std::string folder;
    std::error_code error;
    try {
        folder = pathwick::resident_working_directory();
        std::filesystem::current_path(pathwick::file_system_path(folder), error);
    } catch (const std::exception& made) {
        // The data folder could not be made: start-up says so where it opens the database.
        std::cerr << "pathwick: " << made.what() << std::endl;
        return;
    }
    if (error) {
        std::cerr << "pathwick: cannot work in " << folder << ": " << error.message()
                  << "; the settings file is read where pathwick was started" << std::endl;
    }
}

QString quit_every_copy(const QString& socket_path) {
    QString lines;
    for (const QString& line : pathwick::end_every_copy(socket_path)) lines += line + "\n";
    return lines;
}

// A command the running copy carries out and answers with its outcome
// (--restore, --relink). `status` is set when that settled it; otherwise no
// copy runs and `claim` holds the channel while this process does the work,
// so that no copy starts on the notes half way. `done` and `nothing` finish
// the lines that say what may have happened ("restored the notes",
// "restored").
struct HandedCommand {
    std::optional<int> status;
    std::unique_ptr<QLockFile> claim;
};

HandedCommand hand_to_running_copy(const pathwick::ControlRequest& request,
                                   const QString& socket_path, const char* done,
                                   const char* nothing, const pathwick::CommandLine& command,
                                   int& argc, char** argv) {
    pathwick::ControlOutcome outcome;
    pathwick::Handover handover = pathwick::deliver_or_claim(socket_path, request, &outcome);
    switch (handover.delivery) {
        case pathwick::Delivery::delivered:
            return {say(std::cout, outcome.text.toStdString(), 0), nullptr};
        case pathwick::Delivery::refused:
            return {fail(outcome.text, command, argc, argv), nullptr};
        case pathwick::Delivery::no_answer:
        case pathwick::Delivery::gave_up:
            return {fail(QString("pathwick: the running pathwick did not answer within %1 "
                                 "seconds; it may be busy or hung, and may or may not have "
                                 "%2\n")
                             .arg(pathwick::kRestoreSeconds)
                             .arg(done),
                         command, argc, argv),
                    nullptr};
        case pathwick::Delivery::no_copy:
            break;
    }
    if (!handover.claim) {
        return {fail(QString("pathwick: a running pathwick holds the control socket but does "
                             "not answer; it may be busy or hung, and nothing was %1\n")
                         .arg(nothing),
                     command, argc, argv),
                nullptr};
    }
    return {std::nullopt, std::move(handover.claim)};
}

// --restore: the running copy does it through its own connection and shows
// the restored notes; with none running, this process does it.
int restore_notes(const pathwick::CommandLine& command, const QString& socket_path, int& argc,
                  char** argv) {
    const HandedCommand handed = hand_to_running_copy(
        {pathwick::ControlCommand::restore, {command.file}, {}, nullptr}, socket_path,
        "restored the notes", "restored", command, argc, argv);
    if (handed.status) return *handed.status;
    try {
        const std::string text =
            pathwick::restore_backup(named_data_directory(), pathwick::file_name_of(command.file));
        return say(std::cout, text, 0);
    } catch (const std::exception& error) {
        return fail(
            QString("pathwick: cannot restore %1: %2\n")
                .arg(pathwick::readable_path(command.file), QString::fromUtf8(error.what())),
            command, argc, argv);
    }
}

// --relink: the running copy does it and shows the rows where they went;
// with none running, this process does it.
int relink_notes(const pathwick::CommandLine& command, const QString& socket_path, int& argc,
                 char** argv) {
    const QString& old_path = command.paths.value(0);
    const QString& new_path = command.paths.value(1);
    if (!pathwick::file_state(new_path).exists) {
        return fail(QString("pathwick: nothing exists at %1; move the file or folder there "
                            "first, then relink it\n")
                        .arg(pathwick::readable_path(new_path)),
                    command, argc, argv);
    }
    const HandedCommand handed = hand_to_running_copy(
        {pathwick::ControlCommand::relink, command.paths, {}, nullptr}, socket_path,
        "relinked the notes", "relinked", command, argc, argv);
    if (handed.status) return *handed.status;
    const pathwick::ControlOutcome outcome =
        pathwick::relink_in_database(named_data_directory(), old_path, new_path);
    return outcome.done ? say(std::cout, outcome.text.toStdString(), 0)
                        : fail(outcome.text, command, argc, argv);
}

// --note PATH... --text TEXT: stored by the running copy when one runs (it
// answers once the note is committed, and shows the rows), by this process
// when none does; status 0 only once it is stored.
int store_notes(const pathwick::CommandLine& command, const QString& socket_path) {
    pathwick::use_the_parent_console();
    // As --import's: a script reads standard error, and a box would hold it
    // until someone clicks.
    const auto refused = [&](const std::string& why) {
        std::cerr << pathwick::store_refusal(command.paths, why) << std::endl;
        return 1;
    };
    const auto directly = [&](const std::string& text) {
        const std::string problem =
            pathwick::store_note_directly(named_data_directory(), command.paths, text);
        return problem.empty() ? 0 : refused(problem);
    };
    const pathwick::CommandNote note = pathwick::read_command_note(command.text);
    if (!note.problem.empty()) return refused(note.problem);
    if (socket_path.isEmpty() || !pathwick::channel_is_held(socket_path)) {
        return directly(note.text);
    }
    const pathwick::ControlRequest request{pathwick::ControlCommand::store_note, command.paths,
                                           QByteArray::fromStdString(note.text), nullptr};
    if (const QString too_long = pathwick::request_too_long(request); !too_long.isEmpty()) {
        std::cerr << too_long.toStdString() << std::endl;
        return 1;
    }
    pathwick::ControlOutcome outcome;
    pathwick::Handover handover = pathwick::deliver_or_claim(socket_path, request, &outcome);
    switch (handover.delivery) {
        case pathwick::Delivery::delivered:
            return outcome.done ? 0 : refused(outcome.text.toStdString());
        case pathwick::Delivery::no_copy:
            if (!handover.claim) {
                return refused(
                    "a running pathwick holds the control socket but does not answer; it may "
                    "be busy or hung");
            }
            // Ended meanwhile: this process stores it, holding the channel
            // so that no copy starts on the notes half way.
            return directly(note.text);
        case pathwick::Delivery::gave_up:
            return refused("the running pathwick took it, then said nothing for " +
                           std::to_string(pathwick::kResultSilenceSeconds) +
                           " seconds; whether it was stored, its window shows");
        case pathwick::Delivery::no_answer:
        case pathwick::Delivery::refused:
            return refused("the running pathwick did not answer within " +
                           std::to_string(pathwick::kAcknowledgementSeconds) +
                           " seconds; it may be busy or hung");
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    pathwick::let_writes_past_a_size_limit_fail();
    // Read before anything needs a display: --help answers without one.
    const pathwick::CommandLine command =
        pathwick::parse_command_line(pathwick::command_arguments(argc, argv));
    switch (command.action) {
        case pathwick::CommandAction::print:
            return say(std::cout, command.output.toStdString(), 0);
        case pathwick::CommandAction::refuse:
            pathwick::report_bad_command_line(command.output, command.platform, argc, argv);
            return pathwick::kBadCommandLineStatus;
        case pathwick::CommandAction::export_notes:
            return export_notes(command.file);
        case pathwick::CommandAction::import_notes:
            return import_notes(command.file);
        default:
            break;
    }

    // The names the data folder and the channel's locks are made with.
    QCoreApplication::setOrganizationName("Tessilune");
    QCoreApplication::setApplicationName("pathwick");

    pathwick::StartupOptions options;
    const pathwick::ControlLocation control = pathwick::control_location();
    options.control_socket = control.socket_path;
    if (command.action == pathwick::CommandAction::store_note) {
        // Without the channel no copy can be reached: stored here.
        return store_notes(command, control.problem.isEmpty() ? control.socket_path : QString());
    }
    if (!control.problem.isEmpty()) {
        // Another user's folder or file is never used; this copy runs without
        // the channel, and a command has nowhere to go.
        if (command.action != pathwick::CommandAction::run) {
            return fail(control.problem + "\n", command, argc, argv);
        }
        std::cerr << control.problem.toStdString() << std::endl;
    } else {
        options.own_socket =
            pathwick::own_socket_path(control.socket_path, QCoreApplication::applicationPid());
    }
    if (command.action == pathwick::CommandAction::quit) {
        const QString problems = quit_every_copy(control.socket_path);
        return problems.isEmpty() ? 0 : fail(problems, command, argc, argv);
    }
    if (command.action == pathwick::CommandAction::relink) {
        pathwick::use_the_parent_console();
        return relink_notes(command, control.socket_path, argc, argv);
    }
    if (command.action == pathwick::CommandAction::restore) {
        pathwick::use_the_parent_console();
        return restore_notes(command, control.socket_path, argc, argv);
    }
    if (command.action != pathwick::CommandAction::run) {
        const pathwick::ControlRequest control_request{
            control_command_of(command.action), command.paths, {}, nullptr};
        if (const QString too_long = pathwick::request_too_long(control_request);
            !too_long.isEmpty()) {
            return fail(too_long + "\n", command, argc, argv);
        }
        pathwick::Handover handover =
            pathwick::deliver_or_claim(options.control_socket, control_request);
        switch (handover.delivery) {
            case pathwick::Delivery::delivered:
                return 0;
            case pathwick::Delivery::no_answer:
            case pathwick::Delivery::gave_up:
            case pathwick::Delivery::refused:
                return fail(QString("pathwick: the running pathwick did not answer within %1 "
                                    "seconds; it may be busy or hung\n")
                                .arg(pathwick::kAcknowledgementSeconds),
                            command, argc, argv);
            case pathwick::Delivery::no_copy:
                // Held all along by a copy that does not even take the
                // connection: it is hung, and another copy would only add to it.
                if (!handover.claim) {
                    return fail(
                        "pathwick: a running pathwick holds the control socket but does not "
                        "answer; it may be busy or hung\n",
                        command, argc, argv);
                }
                // No copy runs: this one becomes it, with its window shown.
                options.channel_claim = std::move(handover.claim);
                options.show_window_at_start = true;
                options.notes_at_start = command.paths;
                move_to_the_resident_folder();
                break;
        }
    } else if (pathwick::working_in_program_folder()) {
        move_to_the_resident_folder();
    }

    const QString platform =
        command.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : command.platform;
    if (const auto problem = pathwick::display_problem(platform)) return refuse(*problem);

    // Before Qt asks the bus anything: a bus that never answers would hold
    // start-up for Qt's own D-Bus timeouts.
    if (const auto problem = pathwick::unanswering_session_bus(kSessionBusWaitMs)) {
        std::cout << *problem << std::endl;
        qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        options.notices << QString::fromStdString(*problem);
    }

    options.argc = &argc;
    options.argv = argv;
    try {
        pathwick::PathWickApp app(std::move(options));
        return app.run();
    } catch (const std::exception& error) {
        // Start-up failed: no window or tray icon is left behind, only the report.
        pathwick::report_startup_error(error.what());
        return 1;
    }
}
