// Any bytes in another machine's log either read as records or stop the
// read with a reason; every record read is one this program would write
// (written again, it reads back the same), and a path under a root lands
// inside that root. The first byte chooses what the rest is: a whole log
// file (0), or one record's payload given its right checksum (1), so that
// the checks behind the checksum are reached too.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "sync/path_roots.h"
#include "sync/sync_record.h"

namespace {

const std::string kMachine = "0123456789abcdef";

const std::string& log_path() {
    static const std::string path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-sync-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) abort();
        return pattern + "/" + kMachine + ".pwlog";
    }();
    return path;
}

void check(const pathwick::sync::SyncRecord& record) {
    using namespace pathwick::sync;
    const std::string line = encode_record(record);
    std::string error;
    const auto again =
        decode_record(std::string_view(line).substr(0, line.size() - 1), kMachine, error);
    if (!again || !(*again == record)) __builtin_trap();
    if (!record.path.root.empty()) {
        const PathRoots here({{record.path.root, "/r"}}, "/home");
        const auto local = here.to_local(record.path);
        if (!local || local->rfind("/r", 0) != 0 || local->find("/../") != std::string::npos ||
            (local->size() >= 3 && local->compare(local->size() - 3, 3, "/..") == 0))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pathwick::sync;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        {
            std::ofstream file(log_path(), std::ios::binary | std::ios::trunc);
            file << rest;
            if (!file.flush()) abort();
        }
        const LogRead read = read_log(log_path(), kMachine, 0);
        if (read.end_offset > static_cast<std::int64_t>(rest.size())) __builtin_trap();
        std::int64_t previous = 0;
        for (std::size_t i = 0; i < read.records.size(); ++i) {
            if (read.ends[i] <= previous) __builtin_trap();
            previous = read.ends[i];
            check(read.records[i]);
        }
    } else {
        char checksum[9];
        std::snprintf(checksum, sizeof checksum, "%08x", crc32(rest));
        std::string error;
        if (const auto record = decode_record(std::string(checksum) + " " + rest, kMachine, error))
            check(*record);
    }
    return 0;
}
