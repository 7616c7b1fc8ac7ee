// Any bytes given to the import reader either give rows or raise ImportError
// with a message; nothing else escapes, and nothing crashes or leaks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/notes_files/export_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const pathwick::StoredTables tables =
            pathwick::read_export(std::string(reinterpret_cast<const char*>(data), size));
        // Every row has its table's columns: a note's id, path and text, then
        // its times (created, changed, first_seen), NULL where the file has none.
        for (const auto& row : tables.notes)
            if (row.size() != 6) __builtin_trap();
        for (const auto& row : tables.groups)
            if (row.size() != 2) __builtin_trap();
    } catch (const pathwick::ImportError& error) {
        if (std::string(error.what()).empty()) __builtin_trap();
    }
    return 0;
}
