#pragma once

#include "ui/dialogs.h"
#include "ui/theme.h"

namespace pathwick {

// The program's real dialogs. Each is modal to the main window and the
// windows it owns, but not to the whole program: with an XEmbed tray the tray
// icon is one of the program's own windows, and it must keep working (its
// "Exit" included) while a dialog waits.
class QtDialogs : public Dialogs {
  public:
    // `parent` is the main window; `theme` colours the note dialog. Both
    // outlive the dialogs.
    QtDialogs(QWidget* parent, const ThemeColours& theme) : parent_(parent), theme_(theme) {}

    void warning(const QString& title, const QString& text) override;
    void information(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    std::optional<QString> text_prompt(const QString& title, const QString& label,
                                       const QString& initial_text) override;
    std::optional<SavedNote> edit_note(const NoteEditing& editing) override;
    std::optional<QString> pick_directory(QWidget* parent) override;
    std::optional<QString> pick_file(QWidget* parent) override;
    std::optional<QString> pick_relink_target(QWidget* parent, const QString& start_folder,
                                              bool folder) override;

  private:
    QWidget* main_window() const { return parent_; }

    QWidget* parent_;
    const ThemeColours& theme_;
};

}  // namespace pathwick
