#pragma once

#include <QObject>
#include <optional>

class QEvent;
class QTreeView;

namespace pathwick {

// How the tree's three columns share the width the tree has.
struct ColumnWidths {
    int tree = 0;
    int filepath = 0;
    int notes = 0;
};

// The tree column at `tree_wanted` (200 at first) where there is room, never
// more than a quarter of `width`; what it leaves goes to the path and the
// note: `path_share` of it to the path once the user has set one by dragging,
// otherwise the path and the note in proportion to 400 and 200 up to those
// widths, and beyond them half of the rest more each. Neither data column is
// pushed out: each keeps at least a fifth of what the tree column leaves.
// The three add up to `width`.
ColumnWidths share_columns(int width, int tree_wanted, std::optional<double> path_share);

// Keeps the columns of `tree` sharing the width of its view, through every
// resize of the window, the vertical scroll bar coming or going, and a drag
// of a heading's edge: a drag changes the part the column takes, not the
// width of the whole. The "Changed" column, hidden at first and shown from
// the headings' menu, takes the width of a time and the rest is shared.
class ColumnSharing : public QObject {
    Q_OBJECT

  public:
    explicit ColumnSharing(QTreeView* tree);

    bool changed_shown() const;
    void set_changed_shown(bool shown);

  signals:
    // The user showed or hid the column from the headings' menu.
    void changed_shown_chosen(bool shown);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply();
    void on_section_resized(int section, int new_size);
    void show_heading_menu(const QPoint& at);
    int changed_width() const;

    QTreeView* tree_;
    int tree_wanted_;
    std::optional<double> path_share_;  // set by a drag
    bool applying_ = false;
};

}  // namespace pathwick
