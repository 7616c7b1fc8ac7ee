#pragma once

#include <QString>
#include <string>

#include "app/process/control_channel.h"
#include "db/note_rows.h"

// Relinking a stored path, and every stored path under it, to the place it
// was moved to: the lines the user reads of it, and `pathwick --relink OLD
// NEW` when no copy runs.
namespace pathwick {

class NoteStore;

// What the user reads of a relink from `old_path` to `new_path` (path
// text): what moved, or why nothing did.
QString relink_report(const Relinked& relinked, const QString& old_path, const QString& new_path);

// The relink in `store`, `old_path` taken in the spelling it is stored in;
// `moved` (when given) gets what moved, for the tree.
ControlOutcome relink_in_store(NoteStore& store, const QString& old_path, const QString& new_path,
                               Relinked* moved = nullptr);

// `--relink` with no copy running: in the database in `data_folder`. A
// failure to open it is an outcome not done, with the reason.
ControlOutcome relink_in_database(const std::string& data_folder, const QString& old_path,
                                  const QString& new_path);

}  // namespace pathwick
