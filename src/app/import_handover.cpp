#include "app/import_handover.h"

#include <QMetaObject>
#include <QString>
#include <exception>
#include <iostream>
#include <memory>

#include "app/control_channel.h"
#include "app/data_directory.h"
#include "app/notes_import.h"
#include "app/pathwick_app.h"
#include "base/event_guard.h"
#include "db/database.h"

namespace pathwick {
namespace {

// A path as a line shows it: text as it is, other values described.
std::string shown_path(const SqlValue& path) {
    if (const auto* text = std::get_if<std::string>(&path)) return "'" + *text + "'";
    return describe_value(path);
}

}  // namespace

std::vector<std::string> merge_report_lines(const MergeReport& report) {
    std::vector<std::string> lines;
    for (const SqlValue& path : report.conflicting_paths) {
        lines.push_back("kept the stored note of " + shown_path(path) +
                        ", which differs from the imported one");
    }
    lines.push_back("added " + std::to_string(report.added) + ", skipped " +
                    std::to_string(report.skipped) + ", conflicting " +
                    std::to_string(report.conflicting_paths.size()));
    return lines;
}

std::string import_refusal(const std::string& source, const std::string& why) {
    return "pathwick: cannot import " + (source == "-" ? std::string("standard input") : source) +
           ": " + why;
}

CheckedImport read_checked_import(const std::string& source) {
    try {
        CheckedImport checked{read_import_source(source), {}};
        read_export(checked.text);
        return checked;
    } catch (const std::exception& error) {
        return {{}, import_refusal(source, error.what())};
    }
}

int merge_here(const std::string& data_folder, const std::string& source, const std::string& text) {
    try {
        const StoredTables tables = read_export(text);
        make_private_directory(data_folder);
        Database database(database_file(data_folder));
        database.create_schema();
        for (const std::string& line : merge_report_lines(database.store().merge_tables(tables)))
            std::cout << line << '\n';
        std::cout << std::flush;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << import_refusal(source, error.what()) << std::endl;
        return 1;
    }
}

void PathWickApp::import_handed(const ControlRequest& request) {
    ++imports_running_;
    refresh_notices();
    merge_handed(request.result, std::make_shared<std::string>(request.text.toStdString()));
}

void PathWickApp::merge_handed(const std::shared_ptr<CommandResult>& result,
                               const std::shared_ptr<const std::string>& text) {
    // Parsed and merged on the worker: the window answers throughout, and a
    // show meanwhile reads the rows behind the merge.
    const auto back_here = [this](std::function<void()> work) {
        QMetaObject::invokeMethod(this, guarded("import", std::move(work)), Qt::QueuedConnection);
    };
    const auto done = [this] {
        --imports_running_;
        refresh_notices();
    };
    store().merge_tables_later(
        [text] { return read_export(*text); },
        [this, result, back_here, done](MergeReport report) {
            auto made = std::make_shared<MergeReport>(std::move(report));
            back_here([this, result, made, done] {
                done();
                // Every section may have changed: the tree is read again,
                // off the GUI thread, when it is shown.
                if (window_visible_) fill_shown_tree_later();
                if (!result) return;
                for (const std::string& line : merge_report_lines(*made))
                    result->say(QString::fromStdString(line));
                result->finish();
            });
        },
        [this, result, text, back_here, done](const std::string& message) {
            back_here([this, result, text, message, done] {
                // Another program holds the lock beyond the busy timeout:
                // tried again for as long as the command waits for it.
                if (NoteStore::is_lock_timeout(message) && result && result->command_waits()) {
                    merge_handed(result, text);
                    return;
                }
                done();
                if (result) result->finish(QString::fromStdString(message));
            });
        });
}

}  // namespace pathwick
