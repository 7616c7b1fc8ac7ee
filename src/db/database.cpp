#include "db/database.h"

#include "db/engine/db_worker.h"
#include "db/engine/schema.h"
#include "db/engine/sqlite_cursor.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pathwick {
namespace {

// VACUUM INTO makes its file with the usual 0644 and takes an empty one as it
// is: the copy is made into an empty file that only the owner can read.
void create_private_file(const std::string& path) {
#ifndef _WIN32
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
#else
    (void)path;  // the user's folders are private by their ACLs
#endif
}

}  // namespace

Database::Database(std::string path)
    : worker_(std::make_unique<DbWorker>(std::move(path))),
      store_(std::make_unique<NoteStore>(*worker_)) {}

Database::~Database() = default;

void Database::create_schema() {
    setup_database(*worker_);
}

bool Database::read_only() {
    return worker_->read_only();
}

const std::string& Database::path() const {
    return worker_->db_path();
}

void Database::copy_to(const std::string& path) {
    create_private_file(path);
    worker_->execute_outside_transaction(
        [path](Cursor& cursor) { cursor.execute("VACUUM INTO ?", {path}); });
}

void Database::close() {
    worker_->request_stop();
    worker_->wait_until_stopped();
}

}  // namespace pathwick
