#include "app/process/command_failure.h"

#include <QStringList>
#include <iostream>

#include "app/process/command_failure_platform.h"

namespace pathwick {
namespace {

// The lines as a box shows them: its title names the program already.
QString box_text(const QString& text) {
    QStringList lines = text.trimmed().split('\n');
    for (QString& line : lines) {
        if (line.startsWith("pathwick: ")) line.remove(0, 10);
    }
    return lines.join('\n');
}

}  // namespace

void report_command_failure(const QString& text, const QString& platform, int& argc, char** argv) {
    const bool read = standard_error_is_read();
    std::cerr << text.toStdString() << std::flush;
    if (!read) show_failure_box(box_text(text), platform, argc, argv);
}

}  // namespace pathwick
