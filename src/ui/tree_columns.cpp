#include "ui/tree_columns.h"

#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QTreeView>
#include <algorithm>
#include <cmath>

#include "ui/tree_rows.h"

namespace pathwick {
namespace {

// The widths the columns start from where the window is wide enough.
constexpr int kTreeColumnWidth = 200;
constexpr int kFilepathWidth = 400;
constexpr int kNotesWidth = 200;
constexpr double kFirstPathShare = double(kFilepathWidth) / (kFilepathWidth + kNotesWidth);

// The least part of the data columns' width either of them keeps.
constexpr double kLeastShare = 0.2;

}  // namespace

ColumnWidths share_columns(int width, int tree_wanted, std::optional<double> path_share) {
    width = std::max(width, 0);
    ColumnWidths widths;
    widths.tree = std::clamp(tree_wanted, 0, width / 4);
    const int rest = width - widths.tree;
    constexpr int kDataWidth = kFilepathWidth + kNotesWidth;
    // Up to the columns' own widths both shrink alike; beyond them, both
    // grow alike, since a note is often longer than its path.
    const double share = path_share           ? *path_share
                         : rest <= kDataWidth ? kFirstPathShare
                                              : (kFilepathWidth + (rest - kDataWidth) / 2.0) / rest;
    widths.filepath =
        static_cast<int>(std::lround(rest * std::clamp(share, kLeastShare, 1.0 - kLeastShare)));
    widths.notes = rest - widths.filepath;
    return widths;
}

ColumnSharing::ColumnSharing(QTreeView* tree)
    : QObject(tree), tree_(tree), tree_wanted_(kTreeColumnWidth) {
    QHeaderView* header = tree->header();
    // The notes column takes what the others leave, to the pixel.
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(1);
    header->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int new_size) { on_section_resized(section, new_size); });
    header->setSectionHidden(kChangedColumn, true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            &ColumnSharing::show_heading_menu);
    // A heading's click orders the rows by it; the tree column's gives back
    // the order as stored.
    tree->setSortingEnabled(true);
    header->setSortIndicator(kTreeColumn, Qt::AscendingOrder);
    // The arrow shows only while the rows follow a heading, not over the
    // stored order.
    header->setSortIndicatorShown(false);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [header](int section, Qt::SortOrder) {
                header->setSortIndicatorShown(section != kTreeColumn);
            });
    apply();
}

bool ColumnSharing::changed_shown() const {
    return !tree_->header()->isSectionHidden(kChangedColumn);
}

void ColumnSharing::set_changed_shown(bool shown) {
    tree_->header()->setSectionHidden(kChangedColumn, !shown);
    apply();
}

void ColumnSharing::show_heading_menu(const QPoint& at) {
    QMenu menu(tree_->header());
    QAction* changed = menu.addAction(QStringLiteral("Changed"));
    changed->setCheckable(true);
    changed->setChecked(changed_shown());
    changed->setToolTip(QStringLiteral("When each note was last changed"));
    if (menu.exec(tree_->header()->mapToGlobal(at)) != changed) return;
    set_changed_shown(changed->isChecked());
    emit changed_shown_chosen(changed->isChecked());
}

int ColumnSharing::changed_width() const {
    // The widest a time is in the locale's format, and the heading's room.
    const QString sample =
        QLocale().toString(QDateTime(QDate(2027, 12, 28), QTime(23, 58)), QLocale::ShortFormat);
    const QFontMetrics metrics = tree_->header()->fontMetrics();
    return std::max(metrics.horizontalAdvance(sample), metrics.horizontalAdvance("Changed")) + 24;
}

bool ColumnSharing::eventFilter(QObject* watched, QEvent* event) {
    // The heading is as wide as the view: it follows the window and the
    // vertical scroll bar.
    if (event->type() == QEvent::Resize) apply();
    return QObject::eventFilter(watched, event);
}

void ColumnSharing::apply() {
    QHeaderView* header = tree_->header();
    const int width = header->width();
    if (width <= 0) return;
    const int changed = changed_shown() ? std::min(changed_width(), width / 4) : 0;
    const ColumnWidths widths = share_columns(width - changed, tree_wanted_, path_share_);
    applying_ = true;
    header->resizeSection(kTreeColumn, widths.tree);
    header->resizeSection(kFilepathColumn, widths.filepath);
    header->resizeSection(kNotesColumn, widths.notes);
    if (changed > 0) header->resizeSection(kChangedColumn, changed);
    applying_ = false;
}

void ColumnSharing::on_section_resized(int section, int new_size) {
    if (applying_) return;
    QHeaderView* header = tree_->header();
    const int width = header->width();
    if (width <= 0) return;
    // The user dragged an edge: the column keeps the part it now has.
    if (section == kTreeColumn) {
        tree_wanted_ = new_size;
    } else if (section == kFilepathColumn) {
        const int changed = changed_shown() ? header->sectionSize(kChangedColumn) : 0;
        const int rest = width - changed - header->sectionSize(kTreeColumn);
        if (rest > 0) path_share_ = double(new_size) / rest;
    } else {
        return;
    }
    apply();
}

}  // namespace pathwick
