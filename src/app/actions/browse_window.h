#pragma once

#include <QWidget>

namespace pathwick {

class Dialogs;
class FilePathNoteActions;
struct ThemeColours;

// "Browse Filepath": a small window, not modal, offering the directory and the
// file picker. A picked path closes it and opens the note editor for the path.
class BrowseWindow : public QWidget {
    Q_OBJECT

  public:
    BrowseWindow(FilePathNoteActions& notes, Dialogs& dialogs, const ThemeColours& theme,
                 QWidget* main_window);

    void select_directory();
    void select_file();

  private:
    void use_path(const QString& path);

    FilePathNoteActions& notes_;
    Dialogs& dialogs_;
};

}  // namespace pathwick
