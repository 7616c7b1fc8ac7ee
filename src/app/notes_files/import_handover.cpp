/*
 * Reads an import's source and parses it once as a check, keeping the text and dropping the rows;
 * a standard exception becomes the refusal line.
 */
#include "app/notes_files/import_handover.h"

#include <QString>
#include <exception>

#include "app/notes_files/notes_import.h"

namespace pathwick {

CheckedImport read_checked_import(const std::string& source) {
    try {
        CheckedImport checked{read_import_source(source), {}};
        read_export(checked.text);
        return checked;
    } catch (const std::exception& error) {
        return {{}, import_refusal(source, error.what())};
    }
}

}  // namespace pathwick
