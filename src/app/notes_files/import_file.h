#pragma once

#include <streambuf>
#include <string>

// Reading the file that --import names, through each platform's own calls.
// Plain C++, as the rest of the export's reader.
namespace pathwick {

// The bytes of `source` (a path as the file system names it), at most
// kMaxImportBytes: a regular file only, looked at before it is opened, since
// opening a device may act on it. Throws ImportError saying why not.
std::string read_import_file(const std::string& source);

// Everything `in` gives, up to kMaxImportBytes; past that ImportError with
// kImportTooLarge.
std::string read_bounded(std::streambuf& in);
extern const std::string kImportTooLarge;

}  // namespace pathwick
