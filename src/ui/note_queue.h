#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// The paths whose notes open one after another: `--note` with several paths,
// a drop of several files, and more `--note` commands arriving while an
// editor is open. A run counts the paths from the first one taken until none
// wait; the editor shows where its path stands in it ("2 of 5").
namespace pathwick {

class NoteQueue : public QObject {
    Q_OBJECT

  public:
    explicit NoteQueue(QObject* parent = nullptr) : QObject(parent) {}

    // Joins the paths to the run under way, after those already waiting.
    void add(const QStringList& paths);
    // The next path, now the one open; nothing once none wait, which ends
    // the run (the next path starts counting at 1 again).
    std::optional<QString> take_next();
    // Drops every path that waits. The path open stays open; what arrives
    // afterwards starts a run of its own.
    void skip_rest();

    // The open path's place in its run (from 1; 0 before the first is
    // taken), the paths of the run still waiting, those skip_rest dropped
    // from it, and the run's length: all of these.
    int position() const { return taken_; }
    int waiting() const { return run_ended_ ? 0 : static_cast<int>(waiting_.size()); }
    int skipped() const { return skipped_; }
    int count() const { return taken_ + waiting() + skipped_; }
    // "2 of 5", "2 of 5, the rest skipped"; empty for a run of one path.
    QString place_text() const;

  signals:
    // The waiting paths, the position or the skipped count changed.
    void changed();

  private:
    QStringList waiting_;
    int taken_ = 0;
    int skipped_ = 0;
    // After a skip the run is over, though its last path is still open.
    bool run_ended_ = false;
};

}  // namespace pathwick
