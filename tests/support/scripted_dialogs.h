#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "ui/dialogs.h"

namespace pathwick::testkit {

// Dialogs for tests: records what was shown and gives the next scripted
// answer. A dialog that is shown without an answer queued fails loudly.
class ScriptedDialogs : public Dialogs {
  public:
    struct Shown {
        QString
            kind;  // "warning", "information", "question", "prompt", "note", "directory", "file"
        QString title;
        QString text;       // message, prompt label or the note dialog's initial text
        QString initial{};  // the prompt's initial text
        // The note editor's path line and its place among several paths
        // ("2 of 5"), as it opened; empty where it shows none.
        QString path{};
        QString place{};
    };
    struct TextAnswer {
        std::optional<QString> text;
        // Runs while the dialog is open, before it answers: what another
        // program does meanwhile.
        std::function<void()> while_open;
        // The note editor's "Skip the rest" is pressed before it answers
        // (and before while_open runs).
        bool skip_rest = false;
    };
    using Answer = std::variant<bool, TextAnswer>;

    // Answers are taken in order by question (bool) and by the dialogs that
    // return text (prompt, note, pickers). A note answer is the text as typed.
    void answer_question(bool yes) { answers_.push_back(yes); }
    void answer_text(std::optional<QString> text, std::function<void()> while_open = {}) {
        answers_.push_back(TextAnswer{std::move(text), std::move(while_open)});
    }
    // The note editor's answer after "Skip the rest", which fails loudly when
    // the editor does not offer it (no more paths wait).
    void answer_note_skipping_rest(std::optional<QString> text,
                                   std::function<void()> while_open = {}) {
        answers_.push_back(TextAnswer{std::move(text), std::move(while_open), true});
    }

    // Runs while the next dialog of any kind is open, before it answers: what
    // the rest of the program does during a modal wait (a tree rebuilt by the
    // tray or the hotkey).
    void while_next_dialog_open(std::function<void()> action) {
        while_next_open_ = std::move(action);
    }

    const std::vector<Shown>& shown() const { return shown_; }
    void clear_shown() { shown_.clear(); }
    bool all_answers_used() const { return answers_.empty(); }

    void warning(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    std::optional<QString> text_prompt(const QString& title, const QString& label,
                                       const QString& initial_text) override;
    std::optional<SavedNote> edit_note(const NoteEditing& editing) override;
    std::optional<QString> pick_directory(QWidget* parent) override;
    std::optional<QString> pick_file(QWidget* parent) override;
    // Recorded as "relink" (a file's picker) or "relink folder", its text
    // the folder the picker opens in.
    std::optional<QString> pick_relink_target(QWidget* parent, const QString& start_folder,
                                              bool folder) override;

  private:
    // The next answer, taken from the script; next_text runs its while_open.
    TextAnswer next_answer(const QString& kind);
    std::optional<QString> next_text(const QString& kind);
    void record(Shown shown);

    std::function<void()> while_next_open_;
    std::vector<Shown> shown_;
    std::deque<Answer> answers_;
};

}  // namespace pathwick::testkit
