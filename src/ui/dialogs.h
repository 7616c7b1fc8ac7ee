#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace pathwick {

class NoteQueue;

// What the note editor opens with.
struct NoteEditing {
    QString title;
    QString initial_text;
    // The path the note is for, as the user knows it (native separators);
    // empty for a Current note.
    QString path{};
    // The paths opening one after another, when this one is among them: the
    // editor shows its place and offers to skip the rest. Not owned.
    NoteQueue* queue = nullptr;
};

// What the note dialog's "Save" gave: `text` is the note to store (trimmed),
// `typed` the text box's content exactly as it was.
struct SavedNote {
    QString text;
    QString typed;
};

// Every message box, prompt, picker and the note dialog is reached through
// this interface, so that the actions can be driven by a script in tests.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void information(const QString& title, const QString& text) = 0;
    // True on "Yes".
    virtual bool question(const QString& title, const QString& text) = 0;
    // One line of text, or nothing when cancelled.
    // The entry starts with `initial_text` (what the user typed last time, after a failure).
    virtual std::optional<QString> text_prompt(const QString& title, const QString& label,
                                               const QString& initial_text) = 0;
    // The note dialog: what "Save" gave, or nothing when cancelled or closed.
    virtual std::optional<SavedNote> edit_note(const NoteEditing& editing) = 0;
    // The saved, trimmed text only.
    std::optional<QString> note_dialog(const QString& title, const QString& initial_text) {
        std::optional<SavedNote> saved = edit_note({title, initial_text});
        if (!saved) return std::nullopt;
        return saved->text;
    }
    // `parent` is the window the picker belongs to (the browse window). A
    // picked path is path text (path_text.h).
    virtual std::optional<QString> pick_directory(QWidget* parent) = 0;
    virtual std::optional<QString> pick_file(QWidget* parent) = 0;
    // "Relink…": the file, or with `folder` the folder, that takes over a
    // note, the picker opened in `start_folder`.
    virtual std::optional<QString> pick_relink_target(QWidget* parent, const QString& start_folder,
                                                      bool folder) = 0;
};

}  // namespace pathwick
