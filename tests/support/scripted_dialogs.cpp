/*
 * Plays the user's part in dialogs from a script. Each dialog is first recorded, which also runs
 * the one-time hook, and only then takes its answer from the front of the queue; warnings and
 * information take none. An answer's own callback runs after it has left the queue, so a dialog
 * opened from there gets the following answer.
 */
#include "support/scripted_dialogs.h"

#include <stdexcept>
#include <utility>

#include "ui/note_queue.h"

namespace pathwick::testkit {

void ScriptedDialogs::record(Shown shown) {
    shown_.push_back(std::move(shown));
    // The hook is emptied before it runs, so a dialog it opens does not run it again, and it may
    // set a new one for later.
    if (auto action = std::exchange(while_next_open_, {})) action();
}

void ScriptedDialogs::warning(const QString& title, const QString& text) {
    record({"warning", title, text});
}

void ScriptedDialogs::information(const QString& title, const QString& text) {
    record({"information", title, text});
}

bool ScriptedDialogs::question(const QString& title, const QString& text) {
    record({"question", title, text});
    // Checked after the hook has run, so the hook can still queue this answer. An answer of the
    // wrong kind throws and stays in the queue.
    if (answers_.empty() || !std::holds_alternative<bool>(answers_.front())) {
        throw std::logic_error("no yes/no answer scripted for: " + text.toStdString());
    }
    const bool yes = std::get<bool>(answers_.front());
    answers_.pop_front();
    return yes;
}

ScriptedDialogs::TextAnswer ScriptedDialogs::next_answer(const QString& kind) {
    if (answers_.empty() || !std::holds_alternative<TextAnswer>(answers_.front())) {
        throw std::logic_error("no text answer scripted for the " + kind.toStdString());
    }
    TextAnswer answer = std::get<TextAnswer>(answers_.front());
    answers_.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::next_text(const QString& kind) {
    const TextAnswer answer = next_answer(kind);
    if (answer.while_open) answer.while_open();
    return answer.text;
}

std::optional<QString> ScriptedDialogs::text_prompt(const QString& title, const QString& label,
                                                    const QString& initial_text) {
    record({"prompt", title, label, initial_text});
    return next_text("prompt");
}

std::optional<SavedNote> ScriptedDialogs::edit_note(const NoteEditing& editing) {
    // The place is read before any skipping, so it shows the queue as the editor opened.
    record({"note", editing.title, editing.initial_text, QString(), editing.path,
            editing.queue ? editing.queue->place_text() : QString()});
    const TextAnswer answer = next_answer("note dialog");
    if (answer.skip_rest) {
        if (!editing.queue || editing.queue->waiting() == 0) {
            throw std::logic_error("the note editor offers no \"Skip the rest\" here");
        }
        editing.queue->skip_rest();
    }
    if (answer.while_open) answer.while_open();
    // No text means no note, but a skip above has already taken effect.
    if (!answer.text) return std::nullopt;
    return SavedNote{*answer.text, *answer.text};
}

std::optional<QString> ScriptedDialogs::pick_directory(QWidget*) {
    record({"directory", QString(), QString()});
    return next_text("directory picker");
}

std::optional<QString> ScriptedDialogs::pick_file(QWidget*) {
    record({"file", QString(), QString()});
    return next_text("file picker");
}

std::optional<QString> ScriptedDialogs::pick_relink_target(QWidget*, const QString& start_folder,
                                                           bool folder) {
    // The start folder goes into the text field, so a test can check where the picker opened.
    record({folder ? "relink folder" : "relink", QString(), start_folder});
    return next_text("relink picker");
}

}  // namespace pathwick::testkit
