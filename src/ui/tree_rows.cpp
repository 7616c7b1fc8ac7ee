#include "ui/tree_rows.h"

#include <QBrush>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <stdexcept>

namespace pathwick {

QTreeWidgetItem* add_section_row(QTreeWidget* tree, const QString& text) {
    auto* row = new QTreeWidgetItem(tree, QStringList{text});
    row->setExpanded(true);
    return row;
}

namespace {

// Made once and shared by every row: a refresh colours tens of thousands of rows.
const QBrush& kind_colour(PathKind kind) {
    static const QBrush file_colour(QColor("blue"));
    static const QBrush directory_colour(QColor("green"));
    return kind == PathKind::file ? file_colour : directory_colour;
}

}  // namespace

QTreeWidgetItem* make_file_row(const QString& path, const QString& note, PathKind kind) {
    auto* row = new QTreeWidgetItem(QStringList{QString(), path, note});
    const QBrush& colour = kind_colour(kind);
    for (int column = kTreeColumn; column <= kNotesColumn; ++column) {
        row->setForeground(column, colour);
    }
    return row;
}

QTreeWidgetItem* make_current_note_row(std::int64_t note_id, const QString& note) {
    return new QTreeWidgetItem(
        QStringList{QString(), QStringLiteral("Current Note %1").arg(note_id), note});
}

PathKind path_kind(const QString& path) {
    return QFileInfo(path).isFile() ? PathKind::file : PathKind::directory;
}

RowValues row_values(QTreeWidgetItem* row) {
    if (!row->parent()) {
        throw std::runtime_error("the section row \"" + row->text(kTreeColumn).toStdString() +
                                 "\" has no path");
    }
    return {row->text(kFilepathColumn), row->text(kNotesColumn)};
}

std::int64_t current_note_number(QTreeWidgetItem* row) {
    const QString label = row_values(row).first;
    const QStringList words = label.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    bool ok = false;
    const qlonglong number = words.isEmpty() ? 0 : words.last().toLongLong(&ok, 10);
    if (!ok) throw std::runtime_error("no note number in \"" + label.toStdString() + "\"");
    return number;
}

QTreeWidgetItem* first_selected_row(QTreeWidget* tree) {
    // In tree order, not in the order the rows were selected (selectedItems()).
    return *QTreeWidgetItemIterator(tree, QTreeWidgetItemIterator::Selected);
}

bool is_under_last_section(QTreeWidgetItem* row) {
    QTreeWidget* tree = row->treeWidget();
    const int count = tree->topLevelItemCount();
    return row->parent() && count > 0 && row->parent() == tree->topLevelItem(count - 1);
}

}  // namespace pathwick
