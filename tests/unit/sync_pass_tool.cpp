// One sync pass of a database over a folder, as its own process: what the
// tests kill in the middle of applying.
//   sync_pass_tool DB FOLDER NAME [notes-to-add]
#include <cstdio>
#include <string>

#include "db/database.h"
#include "sync/sync_engine.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    try {
        pathwick::Database database(argv[1]);
        database.create_schema();
        if (argc > 4) {
            // Added in one transaction, as an import would.
            pathwick::StoredTables tables;
            const int count = std::stoi(argv[4]);
            for (int i = 0; i < count; ++i)
                tables.notes.push_back({std::int64_t{i + 1}, "/notes/" + std::to_string(i),
                                        "note " + std::to_string(i)});
            database.store().merge_tables(tables);
        }
        pathwick::sync::SyncConfig config;
        config.folder = argv[2];
        config.machine_name = argv[3];
        pathwick::sync::SyncEngine engine(database.sync_store(), config);
        const auto report = engine.pass();
        std::printf("applied %d recorded %d\n", report.applied, report.recorded);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
