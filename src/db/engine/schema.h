#pragma once

namespace pathwick {

class DbWorker;

// Creates the four tables and the three indexes of the tree refresh if they
// are missing; each statement is its own request. Raises DbError when the
// database cannot be used.
void setup_database(DbWorker& worker);

}  // namespace pathwick
