#include "ui/tree_rows.h"

#include <QBrush>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <stdexcept>

#include "ui/stored_text.h"

namespace pathwick {
namespace {

// Both kept in the tree column's data, which no row shows.
constexpr int kSectionKindRole = Qt::UserRole;
constexpr int kStoredValueRole = Qt::UserRole + 1;
constexpr int kGroupIdRole = Qt::UserRole + 2;

[[noreturn]] void throw_nothing_stored(QTreeWidgetItem* row, const char* what) {
    const QString shown = row->parent() ? row->text(kFilepathColumn) : row->text(kTreeColumn);
    throw std::runtime_error("the row \"" + shown.toStdString() + "\" has no " + what);
}

SqlValue kept_value(QTreeWidgetItem* row, const char* what) {
    const QVariant value = row->data(kTreeColumn, kStoredValueRole);
    if (!value.canConvert<SqlValue>()) throw_nothing_stored(row, what);
    return value.value<SqlValue>();
}

}  // namespace

QTreeWidgetItem* make_section_row(const QString& text, SectionKind kind) {
    auto* row = new QTreeWidgetItem(QStringList{text});
    row->setData(kTreeColumn, kSectionKindRole, static_cast<int>(kind));
    return row;
}

void add_section_rows(QTreeWidget* tree, const QList<QTreeWidgetItem*>& sections) {
    tree->addTopLevelItems(sections);
    // Only a row in a tree can be opened.
    for (QTreeWidgetItem* section : sections) section->setExpanded(true);
}

std::optional<SectionKind> section_kind(QTreeWidgetItem* row) {
    const QVariant kind = row->data(kTreeColumn, kSectionKindRole);
    if (row->parent() || !kind.isValid()) return std::nullopt;
    return static_cast<SectionKind>(kind.toInt());
}

void keep_stored_value(QTreeWidgetItem* row, const SqlValue& value) {
    row->setData(kTreeColumn, kStoredValueRole, to_variant(value));
}

SqlValue stored_path(QTreeWidgetItem* row) {
    if (!row->parent() || is_current_note_row(row)) throw_nothing_stored(row, "path");
    return kept_value(row, "path");
}

SqlValue stored_group_name(QTreeWidgetItem* section) {
    if (section_kind(section) != SectionKind::group) throw_nothing_stored(section, "group");
    return kept_value(section, "group");
}

void keep_group_id(QTreeWidgetItem* section, std::int64_t id) {
    section->setData(kTreeColumn, kGroupIdRole, QVariant::fromValue<qlonglong>(id));
}

std::int64_t stored_group_id(QTreeWidgetItem* section) {
    const QVariant id = section->data(kTreeColumn, kGroupIdRole);
    if (section_kind(section) != SectionKind::group || !id.isValid()) {
        throw_nothing_stored(section, "group");
    }
    return id.toLongLong();
}

namespace {

// Made once and shared by every row: a refresh colours tens of thousands of rows.
const QBrush& kind_colour(PathKind kind) {
    static const QBrush file_colour(QColor("blue"));
    static const QBrush directory_colour(QColor("green"));
    return kind == PathKind::file ? file_colour : directory_colour;
}

// A file row's text colour comes from its kind, for every column, instead of
// a brush stored per column in every row.
class FileRow : public QTreeWidgetItem {
  public:
    FileRow(const QString& path, const QString& note, PathKind kind)
        : QTreeWidgetItem(QStringList{QString(), path, note}), kind_(kind) {}

    QVariant data(int column, int role) const override {
        if (role == Qt::ForegroundRole) return kind_colour(kind_);
        return QTreeWidgetItem::data(column, role);
    }

    void set_kind(PathKind kind) { kind_ = kind; }

  private:
    PathKind kind_;
};

}  // namespace

QTreeWidgetItem* make_file_row(const QString& path, const QString& note, PathKind kind) {
    return new FileRow(path, note, kind);
}

QTreeWidgetItem* make_current_note_row(std::int64_t note_id, const QString& note) {
    return new QTreeWidgetItem(
        QStringList{QString(), QStringLiteral("Current Note %1").arg(note_id), note});
}

void set_path_kind(QTreeWidgetItem* row, PathKind kind) {
    if (auto* file_row = dynamic_cast<FileRow*>(row)) file_row->set_kind(kind);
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

bool is_current_note_row(QTreeWidgetItem* row) {
    return row->parent() && section_kind(row->parent()) == SectionKind::current_notes;
}

}  // namespace pathwick
