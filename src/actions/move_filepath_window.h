#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;

namespace pathwick {

class PathWickApp;

// "Move Filepath": picks the group a path moves to. The path and the list of
// names are fixed when the window opens; it is not modal.
class MoveFilepathWindow : public QWidget {
    Q_OBJECT

  public:
    MoveFilepathWindow(PathWickApp& app, QWidget* main_window, QString filepath,
                       const QStringList& group_names);

    void on_group_select();
    QComboBox* group_list() const { return group_list_; }

  private:
    PathWickApp& app_;
    QString filepath_;
    QComboBox* group_list_;
};

}  // namespace pathwick
