/*
 * Both calls do nothing here, so the engine creates its files itself.
 */
#include "db/engine/private_file.h"

namespace pathwick {

void create_private_file(const std::string&) {}

void create_private_file_if_missing(const std::string&) {}

}  // namespace pathwick
