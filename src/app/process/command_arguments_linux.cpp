/*
 * Command line words and file names cross between Qt and the system through path_text and
 * path_bytes alone, and a bad command line is told on standard error only, without opening a box.
 */
#include "app/process/command_arguments.h"

#include <csignal>
#include <iostream>

#include "ui/path_text.h"

namespace pathwick {

QStringList command_arguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << path_text(argv[i]);
    return arguments;
}

std::string file_name_of(const QString& path) {
    return path_bytes(path);
}

QString path_of_file_name(std::string_view name) {
    return path_text(name);
}

void let_writes_past_a_size_limit_fail() {
    ::signal(SIGXFSZ, SIG_IGN);
}

void report_bad_command_line(const QString& text, const QString&, int&, char**) {
    std::cerr << text.toStdString() << std::flush;
}

}  // namespace pathwick
