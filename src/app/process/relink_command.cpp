/*
 * Relinks stored paths and words the outcome for the user. relink_in_database opens the database
 * and hands its store to relink_in_store, which does the work and has relink_report turn the
 * result into text. The same result decides whether the outcome counts as done.
 */
#include "app/process/relink_command.h"

#include <exception>

#include "app/notes_files/data_directory.h"
#include "db/database.h"
#include "ui/path_text.h"
#include "ui/stored_text.h"

namespace pathwick {
namespace {

// More names than this make a box taller than the screen.
constexpr std::size_t kListedPaths = 10;

QString quoted(const QString& path) {
    return "'" + readable_path(path) + "'";
}

}  // namespace

QString relink_report(const Relinked& relinked, const QString& old_path, const QString& new_path) {
    // The causes for moving nothing are tested before the moved paths are counted, so a refusal is
    // never reported as "No note is stored".
    if (relinked.into_itself) {
        return quoted(new_path) + " lies inside " + quoted(old_path) + "; nothing was relinked.\n";
    }
    if (!relinked.in_the_way.empty()) {
        QString text =
            quoted(new_path) + " holds notes already; nothing was relinked. Stored there:\n";
        for (std::size_t i = 0; i < relinked.in_the_way.size() && i < kListedPaths; ++i) {
            text += "  " + shown_text(relinked.in_the_way[i]) + "\n";
        }
        // With 13 paths in the way, 10 are listed and "and 3 more" follows; with exactly 10 there
        // is no such line.
        if (relinked.in_the_way.size() > kListedPaths) {
            text += QString("  and %1 more\n").arg(relinked.in_the_way.size() - kListedPaths);
        }
        return text;
    }
    if (relinked.moved.empty()) {
        return "No note is stored at or under " + quoted(old_path) + "; nothing was relinked.\n";
    }
    // A single move names the stored path itself, which may lie below the one the user typed.
    if (relinked.moved.size() == 1) {
        return "Relinked " + shown_text(relinked.moved.front().first) + " to " +
               shown_text(relinked.moved.front().second) + ".\n";
    }
    return QString("Relinked %1 to %2: %3 stored paths moved.\n")
        .arg(quoted(old_path), quoted(new_path))
        .arg(relinked.moved.size());
}

ControlOutcome relink_in_store(NoteStore& store, const QString& old_path, const QString& new_path,
                               Relinked* moved) {
    const Relinked relinked =
        store.relink(store.path_as_stored(path_bytes(old_path)), path_bytes(new_path));
    // Overwritten even when nothing was relinked; the returned outcome tells whether it was done.
    if (moved) *moved = relinked;
    return {relinked.done(), relink_report(relinked, old_path, new_path)};
}

ControlOutcome relink_in_database(const std::string& data_folder, const QString& old_path,
                                  const QString& new_path) {
    // The folder comes first, then the database, then its schema, before the store is used. A
    // std::exception from any of these steps, the relink included, becomes an outcome not done.
    try {
        make_private_directory(data_folder);
        Database database(database_file(data_folder));
        database.create_schema();
        return relink_in_store(database.store(), old_path, new_path);
    } catch (const std::exception& error) {
        return {false, "pathwick: cannot relink " + quoted(old_path) + ": " +
                           QString::fromUtf8(error.what()) + "\n"};
    }
}

}  // namespace pathwick
