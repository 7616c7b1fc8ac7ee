#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

// The command line as the program reads it, and what differs between Linux
// and Windows in acting on it before Qt is made.
namespace pathwick {

// The words of the command line, the program's name first. On Linux path
// text (ui/path_text.h), so that a path's bytes survive, UTF-8 or not. On
// Windows the command line as Windows gives it, in UTF-16 (argv holds it in
// the ANSI code page, where a path from Explorer may have letters that it
// lacks); a folder typed with its closing backslash before the quote is the
// folder (paths_meant), and /? asks for the help, as everywhere on Windows.
QStringList command_arguments(int argc, char** argv);

// A path as the file system names it, and back: the bytes of path text on
// Linux, UTF-8 on Windows.
std::string file_name_of(const QString& path);
QString path_of_file_name(std::string_view name);

// A write past the file size limit (ulimit -f) fails with EFBIG, which the
// database and the backup report, instead of ending the program unasked,
// with whatever was being typed. Windows has no such limit.
void let_writes_past_a_size_limit_fail();

// A command line that cannot be read, told where it was typed; on Windows,
// started with no console (a file dropped on the program), in a box.
// `platform`, `argc` and `argv` as report_command_failure takes them.
void report_bad_command_line(const QString& text, const QString& platform, int& argc, char** argv);

}  // namespace pathwick
