// An import against its rows, each figure beside the floor the same run
// measures on the same export: a plain program that parses the JSON with
// nlohmann::json and inserts the same rows into the same tables and indexes
// with prepared SQLite statements in one transaction. Rows share a name
// after the prefix: BM_X/notes:N/grouped:G (G of the N notes in one group).
//   BM_Import        the export read and merged into an empty database
//   BM_Floor         the floor: parse, then the inserts
//   BM_Merge         merge_tables alone, on rows read before
//   BM_FloorInserts  the floor's inserts alone
//   BM_ImportAgain   the same export merged into a database that holds it:
//                    every row is skipped (no floor: nothing is written)
//   BM_ReadWide      read_export of an export with one object of N keys
//                    more (keys: N), beside BM_FloorParseWide, the floor's
//                    parse of the same text
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "app/notes_files/notes_import.h"
#include "db/database.h"

namespace pathwick::bench {
namespace {

namespace fs = std::filesystem;

int notes_of(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}
int grouped_of(const benchmark::State& state) {
    return static_cast<int>(state.range(1));
}

// An export as --export writes it: `notes` paths in 100 folders, the first
// `grouped` of them in the one group.
std::string export_text(int notes, int grouped) {
    std::string text = R"({"format": "pathwick", "version": 1, "notes": [)";
    const auto path = [](int i) {
        return "\"/home/me/folder" + std::to_string(i % 100) + "/file" + std::to_string(i) +
               ".txt\"";
    };
    for (int i = 0; i < notes; ++i) {
        text += (i ? ",\n" : "\n") + std::string(R"({"id":)") + std::to_string(i + 1) +
                R"(,"file_path":)" + path(i) + R"(,"note_text":"note number )" + std::to_string(i) +
                "\"}";
    }
    text += R"(], "groups": [{"id":1,"name":"Everything"}], "memberships": [)";
    for (int i = 0; i < grouped; ++i) {
        text += (i ? ",\n" : "\n") + std::string(R"({"id":)") + std::to_string(i + 1) +
                R"(,"file_path":)" + path(i) + R"(,"group_id":1})";
    }
    return text + R"(], "current_notes": []})";
}

// A database file of this run's own, with the program's tables and indexes.
class FreshDatabase {
  public:
    FreshDatabase()
        : folder_(fs::temp_directory_path() /
                  ("pathwick-bench-import-" + std::to_string(getpid()))) {
        fs::create_directories(folder_);
    }
    ~FreshDatabase() { fs::remove_all(folder_); }

    // Empty again, with the schema made by the program.
    std::string make() {
        fs::remove(file());
        Database database(file());
        database.create_schema();
        return file();
    }
    std::string file() const { return (folder_ / "notes.db").string(); }

  private:
    fs::path folder_;
};

void set_counters(benchmark::State& state) {
    state.counters["rows"] = notes_of(state) + grouped_of(state);
    state.SetItemsProcessed(state.iterations() * (notes_of(state) + grouped_of(state)));
}

// The export's rows after the program read them, checked once.
StoredTables checked_rows(benchmark::State& state, const std::string& text) {
    StoredTables tables = read_export(text);
    if (static_cast<int>(tables.notes.size()) != notes_of(state) ||
        static_cast<int>(tables.memberships.size()) != grouped_of(state)) {
        state.SkipWithError("the export does not hold the rows asked for");
    }
    return tables;
}

void check_added(benchmark::State& state, const MergeReport& report, int added) {
    if (report.added != added) {
        state.SkipWithError(("added " + std::to_string(report.added)).c_str());
    }
}

void BM_Import(benchmark::State& state) {
    const std::string text = export_text(notes_of(state), grouped_of(state));
    checked_rows(state, text);
    FreshDatabase fresh;
    for (auto _ : state) {
        state.PauseTiming();
        Database database(fresh.make());
        state.ResumeTiming();
        check_added(state, database.store().merge_tables(read_export(text)), notes_of(state));
    }
    set_counters(state);
}

void BM_Merge(benchmark::State& state) {
    const std::string text = export_text(notes_of(state), grouped_of(state));
    const StoredTables tables = checked_rows(state, text);
    FreshDatabase fresh;
    for (auto _ : state) {
        state.PauseTiming();
        Database database(fresh.make());
        state.ResumeTiming();
        check_added(state, database.store().merge_tables(tables), notes_of(state));
    }
    set_counters(state);
}

void BM_ImportAgain(benchmark::State& state) {
    const std::string text = export_text(notes_of(state), grouped_of(state));
    FreshDatabase fresh;
    Database database(fresh.make());
    check_added(state, database.store().merge_tables(checked_rows(state, text)), notes_of(state));
    for (auto _ : state) {
        check_added(state, database.store().merge_tables(read_export(text)), 0);
    }
    set_counters(state);
}

// The floor's part: rows as plain strings, and one transaction of inserts.
struct FloorRows {
    std::vector<std::pair<std::string, std::string>> notes;  // path, text
    std::vector<std::pair<std::string, std::int64_t>> memberships;
    std::vector<std::string> groups;
};

FloorRows floor_parse(const std::string& text) {
    const nlohmann::json document = nlohmann::json::parse(text);
    FloorRows rows;
    for (const auto& note : document.at("notes"))
        rows.notes.emplace_back(note.at("file_path"), note.at("note_text"));
    for (const auto& group : document.at("groups")) rows.groups.push_back(group.at("name"));
    for (const auto& membership : document.at("memberships"))
        rows.memberships.emplace_back(membership.at("file_path"), membership.at("group_id"));
    return rows;
}

void run(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void floor_insert(const std::string& file, const FloorRows& rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open");
    run(db, "BEGIN");
    const auto each = [db](const char* sql, std::size_t count, const auto& bind) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        for (std::size_t i = 0; i < count; ++i) {
            bind(stmt, i);
            if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
    };
    each("INSERT INTO groups (name) VALUES (?)", rows.groups.size(),
         [&](sqlite3_stmt* stmt, std::size_t i) {
             sqlite3_bind_text(stmt, 1, rows.groups[i].data(),
                               static_cast<int>(rows.groups[i].size()), SQLITE_STATIC);
         });
    each("INSERT INTO notes (note_text, file_path) VALUES (?, ?)", rows.notes.size(),
         [&](sqlite3_stmt* stmt, std::size_t i) {
             const auto& [path, note] = rows.notes[i];
             sqlite3_bind_text(stmt, 1, note.data(), static_cast<int>(note.size()), SQLITE_STATIC);
             sqlite3_bind_text(stmt, 2, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
         });
    each("INSERT INTO file_groups (file_path, group_id) VALUES (?, ?)", rows.memberships.size(),
         [&](sqlite3_stmt* stmt, std::size_t i) {
             const auto& [path, group] = rows.memberships[i];
             sqlite3_bind_text(stmt, 1, path.data(), static_cast<int>(path.size()), SQLITE_STATIC);
             sqlite3_bind_int64(stmt, 2, group);
         });
    run(db, "COMMIT");
    sqlite3_close(db);
}

void BM_Floor(benchmark::State& state) {
    const std::string text = export_text(notes_of(state), grouped_of(state));
    FreshDatabase fresh;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = fresh.make();
        state.ResumeTiming();
        floor_insert(file, floor_parse(text));
    }
    set_counters(state);
}

void BM_FloorInserts(benchmark::State& state) {
    const FloorRows rows = floor_parse(export_text(notes_of(state), grouped_of(state)));
    FreshDatabase fresh;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = fresh.make();
        state.ResumeTiming();
        floor_insert(file, rows);
    }
    set_counters(state);
}

// An export whose top object holds `keys` keys more than it needs.
std::string wide_text(int keys) {
    std::string text = export_text(1, 0);
    text.pop_back();
    for (int i = 0; i < keys; ++i) text += ",\"key" + std::to_string(i) + "\":" + std::to_string(i);
    return text + "}";
}

void BM_ReadWide(benchmark::State& state) {
    const std::string text = wide_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const StoredTables tables = read_export(text);
        if (tables.notes.size() != 1) state.SkipWithError("the note was not read");
    }
    state.counters["keys"] = static_cast<double>(state.range(0));
}

void BM_FloorParseWide(benchmark::State& state) {
    const std::string text = wide_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const FloorRows rows = floor_parse(text);
        if (rows.notes.size() != 1) state.SkipWithError("the note was not read");
    }
    state.counters["keys"] = static_cast<double>(state.range(0));
}

// Half of the notes in one group: the shape whose membership check once
// scanned the whole group for each row.
void sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"notes", "grouped"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int notes : {1000, 10000, 100000}) bench->Args({notes, notes / 2});
}

BENCHMARK(BM_Import)->Apply(sizes);
BENCHMARK(BM_Floor)->Apply(sizes);
BENCHMARK(BM_Merge)->Apply(sizes);
BENCHMARK(BM_FloorInserts)->Apply(sizes);
BENCHMARK(BM_ImportAgain)->Apply(sizes);
BENCHMARK(BM_ReadWide)
    ->ArgName("keys")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorParseWide)
    ->ArgName("keys")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pathwick::bench

BENCHMARK_MAIN();
