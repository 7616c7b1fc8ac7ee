#include "app/import_handover.h"

#include <QMetaObject>
#include <QString>
#include <exception>
#include <memory>

#include "app/control_channel.h"
#include "app/notes_import.h"
#include "app/pathwick_app.h"
#include "base/event_guard.h"

namespace pathwick {

CheckedImport read_checked_import(const std::string& source) {
    try {
        CheckedImport checked{read_import_source(source), {}};
        read_export(checked.text);
        return checked;
    } catch (const std::exception& error) {
        return {{}, import_refusal(source, error.what())};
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
                if (window_visible()) shown_tree_->fill_shown_tree_later();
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
