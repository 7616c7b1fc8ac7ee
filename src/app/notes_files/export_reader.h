#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "db/note_rows.h"

// Reading an export (notes_export.h) back: the file's bytes, and the rows in
// them. Plain C++ without the database or Qt, so that a fuzzer can build it
// on its own.
namespace pathwick {

// A file that is no export this program reads; the message says what and
// where ("notes[3].file_path: ...").
class ImportError : public std::runtime_error {
  public:
    explicit ImportError(const std::string& message) : std::runtime_error(message) {}
};

// More than any export holds: thousands of notes take a few MiB. Parsed,
// a file of tiny values takes some twenty times its size in memory, so the
// cap also bounds what a file made to hurt can take (about 1.4 GB).
inline constexpr std::uint64_t kMaxImportBytes = 64ull * 1024 * 1024;
// An export nests four deep: the document, a table, a row, {"text_hex": ...}.
inline constexpr int kMaxImportNesting = 8;

// The rows of an export's text. Throws ImportError.
StoredTables read_export(const std::string& text);

// The bytes of `source`: a regular file (a link to one counts), or standard
// input for "-", at most kMaxImportBytes. Anything else (a folder, a FIFO, a
// device, a file that cannot be opened) raises ImportError saying why.
std::string read_import_source(const std::string& source);

}  // namespace pathwick
