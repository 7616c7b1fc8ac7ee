#pragma once

#include <QWidget>

namespace pathwick {

class PathWickApp;

// "Browse Filepath": a small window, not modal, offering the directory and the
// file picker. A picked path closes it and opens the note editor for the path.
class BrowseWindow : public QWidget {
    Q_OBJECT

  public:
    BrowseWindow(PathWickApp& app, QWidget* main_window);

    void select_directory();
    void select_file();

  private:
    void use_path(const QString& path);

    PathWickApp& app_;
};

}  // namespace pathwick
