// A new machine's first sync: every note another machine wrote to the
// shared folder applied to an empty database, beside the floor the same run
// measures on the same files: a plain program that reads the lines, checks
// their checksums, parses the JSON with nlohmann::json and inserts the notes
// with a prepared SQLite statement in one transaction.
//   BM_InitialSync/notes:N   SyncEngine::pass on an empty database
//   BM_Floor/notes:N         the floor
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "db/database.h"
#include "sync/sync_engine.h"
#include "sync/sync_record.h"

namespace pathwick::bench {
namespace {

namespace fs = std::filesystem;

// A folder holding one machine's files with `notes` notes, made once per size.
class SharedFolder {
  public:
    // The process id and the note count in the name keep concurrent runs and the two sizes apart.
    // The writer's own database lies beside the shared folder, not in it, because BM_Floor reads
    // each entry of that folder as lines of records.
    explicit SharedFolder(int notes)
        : root_(fs::temp_directory_path() /
                ("pathwick-bench-sync-" + std::to_string(getpid()) + "-" + std::to_string(notes))) {
        fs::remove_all(root_);
        fs::create_directories(folder());
        Database writer((root_ / "writer.db").string());
        writer.create_schema();
        StoredTables tables;
        // Each path and text carries i, so no two notes are alike: i = 205 gives id 206 and
        // /home/me/folder5/file205.txt.
        for (int i = 0; i < notes; ++i)
            tables.notes.push_back(
                {std::int64_t{i + 1},
                 "/home/me/folder" + std::to_string(i % 100) + "/file" + std::to_string(i) + ".txt",
                 "note number " + std::to_string(i)});
        writer.store().merge_tables(tables);
        sync::SyncConfig config;
        config.folder = folder().string();
        config.machine_name = "writer";
        sync::SyncEngine(writer.sync_store(), config).pass();
    }
    ~SharedFolder() { fs::remove_all(root_); }
    fs::path folder() const { return root_ / "shared"; }
    // An empty database of the program's, made anew.
    std::string fresh_database() const {
        // The same name serves each iteration, so the caller must be done with its last database
        // before it asks for another.
        const fs::path file = root_ / "reader.db";
        fs::remove(file);
        Database database(file.string());
        database.create_schema();
        return file.string();
    }

  private:
    fs::path root_;
};

SharedFolder& folder_of(int notes) {
    static std::map<int, std::unique_ptr<SharedFolder>> folders;
    // A new size starts as a null entry and is filled below; if the constructor throws, the entry
    // stays null and a later call tries again. Both benchmarks fetch their folder here before
    // their loops, so they read the same files and neither times the writing.
    auto& folder = folders[notes];
    if (!folder) folder = std::make_unique<SharedFolder>(notes);
    return *folder;
}

void BM_InitialSync(benchmark::State& state) {
    SharedFolder& shared = folder_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = shared.fresh_database();
        {
            // This scope ends while the timer is paused, which keeps the destructors of the engine
            // and the database out of the time; of the work on the database, only pass() is
            // measured.
            Database database(file);
            sync::SyncConfig config;
            config.folder = shared.folder().string();
            config.machine_name = "reader";
            sync::SyncEngine engine(database.sync_store(), config);
            state.ResumeTiming();
            const sync::SyncReport report = engine.pass();
            // A pass that left notes out would look fast, so a wrong count ends the run instead of
            // yielding a time.
            if (report.applied != state.range(0))
                throw std::runtime_error("not every note applied");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// SQLITE_DONE passes too, because that is what stepping a finished INSERT returns.
void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_Floor(benchmark::State& state) {
    SharedFolder& shared = folder_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = shared.fresh_database();
        // Opening, preparing, committing and closing all count towards the floor's time; only
        // making the empty database does not.
        state.ResumeTiming();
        sqlite3* db = nullptr;
        check(sqlite3_open(file.c_str(), &db), db);
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_prepare_v2(db, "INSERT INTO notes (note_text, file_path) VALUES (?, ?)", -1,
                                 &insert, nullptr),
              db);
        std::int64_t count = 0;
        for (const auto& entry : fs::directory_iterator(shared.folder())) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                // A line is eight hex digits of checksum, one separator, then the JSON from offset
                // 9. The payload is a view into `line`, good until the next getline; a line
                // shorter than 9 bytes makes substr throw.
                const std::string_view payload = std::string_view(line).substr(9);
                if (std::stoul(line.substr(0, 8), nullptr, 16) != sync::crc32(payload))
                    throw std::runtime_error("checksum");
                const nlohmann::json record = nlohmann::json::parse(payload);
                // Other kinds of record are skipped only after their checksum and parse have been
                // paid for.
                if (record.value("k", "") != "note") continue;
                const std::string text = record["x"].get<std::string>();
                const std::string path = record["p"].get<std::string>();
                // SQLITE_STATIC makes SQLite keep the pointer without copying, so both strings
                // must outlive the step below. The reset leaves the old bindings in place, but the
                // next note binds both parameters again before it steps.
                sqlite3_bind_text(insert, 1, text.data(), static_cast<int>(text.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, path.data(), static_cast<int>(path.size()),
                                  SQLITE_STATIC);
                check(sqlite3_step(insert), db);
                sqlite3_reset(insert);
                ++count;
            }
        }
        sqlite3_finalize(insert);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
        if (count != state.range(0)) throw std::runtime_error("not every note read");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both benchmarks take the same sizes, so their results pair up line by line.
BENCHMARK(BM_InitialSync)
    ->ArgName("notes")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Floor)
    ->ArgName("notes")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace pathwick::bench

BENCHMARK_MAIN();
