// Rebuilding the whole tree from the database: the program's one way of showing data.
#include "ui/populate_tree.h"

#include <QTreeWidget>

#include "db/note_store.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

void add_file_rows(QTreeWidgetItem* section, const std::vector<FileNote>& notes) {
    QList<QTreeWidgetItem*> file_rows;
    file_rows.reserve(static_cast<qsizetype>(notes.size()));
    for (const FileNote& note : notes) {
        const QString path = from_stored(note.file_path);
        file_rows.append(make_file_row(path, from_stored(note.note_text), path_kind(path)));
    }
    section->addChildren(file_rows);
}

void add_current_note_rows(QTreeWidgetItem* section, const std::vector<CurrentNote>& notes) {
    QList<QTreeWidgetItem*> note_rows;
    note_rows.reserve(static_cast<qsizetype>(notes.size()));
    for (const CurrentNote& note : notes) {
        note_rows.append(make_current_note_row(note.id, from_stored(note.note_text)));
    }
    section->addChildren(note_rows);
}

}  // namespace

void populate_tree(QTreeWidget& tree, NoteStore& store) {
    tree.clear();
    QTreeWidgetItem* ungrouped = add_section_row(&tree, kUngroupedSection);
    for (const Group& group : store.groups()) {
        QTreeWidgetItem* section = add_section_row(&tree, from_stored(group.name));
        add_file_rows(section, store.group_rows(group.id));
    }
    add_file_rows(ungrouped, store.ungrouped_rows());
    QTreeWidgetItem* current_notes = add_section_row(&tree, kCurrentNotesSection);
    add_current_note_rows(current_notes, store.current_notes());
}

}  // namespace pathwick
