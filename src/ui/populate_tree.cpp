// Rebuilding the whole tree from the database: the program's one way of showing data.
#include "ui/populate_tree.h"

#include <QTreeWidget>
#include <utility>
#include <vector>

#include "db/note_store.h"
#include "ui/note_preview.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

// Tens of thousands of rows go in at once; the view lays them out and paints
// once, when the fill is over.
class UpdatesSuspended {
  public:
    explicit UpdatesSuspended(QWidget& widget)
        : widget_(widget), were_enabled_(widget.updatesEnabled()) {
        widget_.setUpdatesEnabled(false);
    }
    ~UpdatesSuspended() { widget_.setUpdatesEnabled(were_enabled_); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

  private:
    QWidget& widget_;
    bool were_enabled_;
};

QTreeWidgetItem* file_section(const QString& text, SectionKind kind,
                              const std::vector<FileNote>& notes) {
    QList<QTreeWidgetItem*> file_rows;
    file_rows.reserve(static_cast<qsizetype>(notes.size()));
    for (const FileNote& note : notes) {
        const QString path = shown_text(note.file_path);
        QTreeWidgetItem* row =
            make_file_row(path, row_note_preview(note.note_text), PathKind::directory);
        keep_stored_value(row, note.file_path);
        file_rows.append(row);
    }
    QTreeWidgetItem* section = make_section_row(text, kind);
    section->addChildren(file_rows);
    return section;
}

QTreeWidgetItem* current_notes_section(const std::vector<CurrentNote>& notes) {
    QList<QTreeWidgetItem*> note_rows;
    note_rows.reserve(static_cast<qsizetype>(notes.size()));
    for (const CurrentNote& note : notes) {
        note_rows.append(make_current_note_row(note.id, row_note_preview(note.note_text)));
    }
    QTreeWidgetItem* section = make_section_row(kCurrentNotesSection, SectionKind::current_notes);
    section->addChildren(note_rows);
    return section;
}

}  // namespace

std::uint32_t populate_tree(QTreeWidget& tree, NoteStore& store) {
    // Read before the tree is touched: a request that fails leaves the tree
    // as it was instead of half built.
    const TreeContents contents = store.tree_contents();
    const UpdatesSuspended suspended(tree);
    tree.clear();
    // Sections are built whole outside the tree and go in together: one
    // insertion for the view instead of one per section.
    QList<QTreeWidgetItem*> sections;
    sections.reserve(static_cast<qsizetype>(contents.groups.size()) + 2);
    sections.append(file_section(kUngroupedSection, SectionKind::ungrouped, contents.ungrouped));
    for (const TreeContents::GroupSection& group : contents.groups) {
        QTreeWidgetItem* section =
            file_section(shown_text(group.group.name), SectionKind::group, group.rows);
        keep_stored_value(section, group.group.name);
        keep_group_id(section, as_int(group.group.id));
        sections.append(section);
    }
    sections.append(current_notes_section(contents.current_notes));
    add_section_rows(&tree, sections);
    return contents.data_version;
}

}  // namespace pathwick
