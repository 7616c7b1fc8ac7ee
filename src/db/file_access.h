#pragma once

#include <string>

// Why the database file cannot be written, in words a user can act on: the
// engine says only "attempt to write a readonly database" or "unable to open
// database file".
namespace pathwick {

// Empty when the file (or, for a file not made yet, its folder) can be
// written; otherwise the reason: the file is read-only, its folder is (the
// engine keeps its journal beside the file), or the file system is.
std::string why_not_writable(const std::string& db_path);

}  // namespace pathwick
