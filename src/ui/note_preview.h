#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace pathwick {

// The longest note a tree row shows, in characters.
inline constexpr int kRowNoteLength = 300;

// What a tree row shows of a stored note: its first line, at most
// kRowNoteLength characters, with "…" when anything was left out. The whole
// note stays in the database; whatever edits it reads it from there. Only the
// shown part is converted, so a note of megabytes costs a row no more than a
// short one.
QString row_note_preview(std::string_view note_text);

}  // namespace pathwick
