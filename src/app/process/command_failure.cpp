#include "app/process/command_failure.h"

#include <QStringList>
#include <iostream>

#include "app/process/parent_console.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>

#include "app/desktop/display_check.h"
#endif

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

#ifdef _WIN32

void report_command_failure(const QString& text, const QString&, int&, char**) {
    const bool nowhere_to_print = stream_missing(stderr);
    use_the_parent_console();
    std::cerr << text.toStdString() << std::flush;
    if (!nowhere_to_print || GetConsoleWindow() != nullptr) return;
    const std::wstring wide = box_text(text).toStdWString();
    MessageBoxW(nullptr, wide.c_str(), L"pathwick", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

#else

void report_command_failure(const QString& text, const QString& platform, int& argc, char** argv) {
    std::cerr << text.toStdString() << std::flush;
    if (isatty(STDERR_FILENO)) return;
    const QString used = platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platform;
    // No one would see a box there, and it would wait for ever.
    if (used == "offscreen" || used == "minimal" || display_problem(used)) return;
    const QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Warning, "pathwick", box_text(text));
    box.exec();
}

#endif

}  // namespace pathwick
