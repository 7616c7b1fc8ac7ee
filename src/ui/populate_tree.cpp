// Rebuilding the whole tree from the database: the program's one way of showing data.
#include "ui/populate_tree.h"

#include <QTreeWidget>
#include <utility>
#include <vector>

#include "db/note_store.h"
#include "ui/stored_text.h"
#include "ui/tree_rows.h"

namespace pathwick {
namespace {

struct GroupSection {
    Group group;
    std::vector<FileNote> rows;
};

// Everything the tree shows, read before the tree is touched: a request that
// fails leaves the tree as it was instead of half built.
struct TreeContents {
    std::vector<GroupSection> groups;
    std::vector<FileNote> ungrouped;
    std::vector<CurrentNote> current_notes;
};

TreeContents read_tree_contents(NoteStore& store) {
    TreeContents contents;
    for (Group& group : store.groups()) {
        std::vector<FileNote> rows = store.group_rows(group.id);
        contents.groups.push_back({std::move(group), std::move(rows)});
    }
    contents.ungrouped = store.ungrouped_rows();
    contents.current_notes = store.current_notes();
    return contents;
}

void add_file_rows(QTreeWidgetItem* section, const std::vector<FileNote>& notes) {
    QList<QTreeWidgetItem*> file_rows;
    file_rows.reserve(static_cast<qsizetype>(notes.size()));
    for (const FileNote& note : notes) {
        const QString path = shown_text(note.file_path);
        QTreeWidgetItem* row = make_file_row(path, from_stored(note.note_text), path_kind(path));
        keep_stored_value(row, note.file_path);
        file_rows.append(row);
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
    const TreeContents contents = read_tree_contents(store);
    tree.clear();
    QTreeWidgetItem* ungrouped = add_section_row(&tree, kUngroupedSection, SectionKind::ungrouped);
    for (const GroupSection& section : contents.groups) {
        QTreeWidgetItem* row =
            add_section_row(&tree, shown_text(section.group.name), SectionKind::group);
        keep_stored_value(row, section.group.name);
        add_file_rows(row, section.rows);
    }
    add_file_rows(ungrouped, contents.ungrouped);
    QTreeWidgetItem* current_notes =
        add_section_row(&tree, kCurrentNotesSection, SectionKind::current_notes);
    add_current_note_rows(current_notes, contents.current_notes);
}

}  // namespace pathwick
