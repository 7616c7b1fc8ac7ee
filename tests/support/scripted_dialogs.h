#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

#include "ui/dialogs.h"

namespace pathwick::testing {

// Dialogs for tests: records what was shown and gives the next scripted
// answer. A dialog that is shown without an answer queued fails loudly.
class ScriptedDialogs : public Dialogs {
  public:
    struct Shown {
        QString
            kind;  // "warning", "information", "question", "prompt", "note", "directory", "file"
        QString title;
        QString text;  // message, prompt label or the note dialog's initial text
    };
    using Answer = std::variant<bool, std::optional<QString>>;

    // Answers are taken in order by question (bool) and by the dialogs that
    // return text (prompt, note, pickers).
    void answer_question(bool yes) { answers_.push_back(yes); }
    void answer_text(std::optional<QString> text) { answers_.push_back(std::move(text)); }

    const std::vector<Shown>& shown() const { return shown_; }
    void clear_shown() { shown_.clear(); }
    bool all_answers_used() const { return answers_.empty(); }

    void warning(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    std::optional<QString> text_prompt(const QString& title, const QString& label) override;
    std::optional<QString> note_dialog(const QString& title, const QString& initial_text) override;
    std::optional<QString> pick_directory(QWidget* parent) override;
    std::optional<QString> pick_file(QWidget* parent) override;

  private:
    std::optional<QString> next_text(const QString& kind);

    std::vector<Shown> shown_;
    std::deque<Answer> answers_;
};

}  // namespace pathwick::testing
