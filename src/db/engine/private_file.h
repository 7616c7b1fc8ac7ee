#pragma once

#include <string>

// Database files are the user's own: made before the engine makes them, so
// that they are private from the start. On Windows the user's folders are
// private by their ACLs, and nothing is made.
namespace pathwick {

// An empty file at `path` that only the owner can read, unless something is
// there already. VACUUM INTO makes its file with the usual 0644 and takes an
// empty one as it is: a copy is made into such a file.
void create_private_file(const std::string& path);

// The same before the engine opens a database: it writes a new file with the
// usual 0644, and an empty file is an empty database to it. Names the engine
// gives a meaning of its own (":memory:", "file:" URIs) are left alone; a
// dangling symbolic link gets its target made. An existing file is kept as
// it is; any other failure is left to the engine's own open, whose message
// says more.
void create_private_file_if_missing(const std::string& path);

}  // namespace pathwick
