#include "app/process/command_failure_platform.h"

#include <unistd.h>

#include <QApplication>
#include <QMessageBox>

#include "app/desktop/display_check.h"

namespace pathwick {

bool standard_error_is_read() {
    return isatty(STDERR_FILENO);
}

void show_failure_box(const QString& text, const QString& platform, int& argc, char** argv) {
    const QString used = platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : platform;
    // No one would see a box there, and it would wait for ever.
    if (used == "offscreen" || used == "minimal" || display_problem(used)) return;
    const QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Warning, "pathwick", text);
    box.exec();
}

}  // namespace pathwick
