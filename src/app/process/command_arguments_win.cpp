/*
 * Windows hands over the command line as one UTF-16 string, which is split here into words, while
 * file names cross to and from the program as UTF-8.
 */
#include "app/process/command_arguments.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "app/process/command_failure.h"
#include "ui/path_text.h"

namespace pathwick {

QStringList command_arguments(int, char**) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    for (int i = 0; i < count; ++i) {
        const QString word = QString::fromWCharArray(words[i]);
        if (i == 0) {
            arguments << word;
        } else if (word == QStringLiteral("/?")) {
            arguments << QStringLiteral("--help");
        } else {
            // The program's name, the first word, does not pass through this.
            arguments << paths_meant(word);
        }
    }
    // CommandLineToArgvW allocates the array and its strings as one block, so one call frees both;
    // the words are copied into QStrings by then.
    LocalFree(words);
    return arguments;
}

std::string file_name_of(const QString& path) {
    return path.toStdString();
}

QString path_of_file_name(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void let_writes_past_a_size_limit_fail() {}

void report_bad_command_line(const QString& text, const QString& platform, int& argc, char** argv) {
    report_command_failure(text, platform, argc, argv);
}

}  // namespace pathwick
