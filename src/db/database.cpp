#include "db/database.h"

#include "db/engine/db_worker.h"
#include "db/engine/schema.h"

namespace pathwick {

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

void Database::close() {
    worker_->request_stop();
    worker_->wait_until_stopped();
}

}  // namespace pathwick
