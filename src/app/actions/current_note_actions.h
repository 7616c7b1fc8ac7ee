/*
 * Adds and edits current notes through the editor, writes them to the store, then passes each
 * saved note to the shown tree. The four objects are held by reference and must outlive this one.
 */
#pragma once

#include <QObject>
#include <cstdint>

namespace pathwick {

class Dialogs;
class DragDropTreeview;
class NoteStore;
class ShownTree;

// Current notes: free-standing notes under the "Current Notes" section.
class CurrentNoteActions : public QObject {
  public:
    CurrentNoteActions(NoteStore& store, Dialogs& dialogs, DragDropTreeview& tree,
                       ShownTree& shown);

    void create_edit_Current_note();
    void add_Current_note();
    void edit_Current_note(std::int64_t note_id);

  private:
    NoteStore& store_;
    Dialogs& dialogs_;
    DragDropTreeview& tree_;
    ShownTree& shown_;
};

}  // namespace pathwick
