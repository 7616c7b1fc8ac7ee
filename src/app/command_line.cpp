#include "app/command_line.h"

#include <QCommandLineParser>

namespace pathwick {
namespace {

const QString kProgramName = QStringLiteral("pathwick");
const QString kTryHelp = QStringLiteral("Try 'pathwick --help'.\n");

struct Options {
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{{"v", "version"}, "Show the version and exit."};
    QCommandLineOption toggle{"toggle",
                              "Show the running pathwick's window, or hide it when it is shown. "
                              "Starts pathwick with its window shown when none is running."};
    QCommandLineOption show{"show",
                            "Show the running pathwick's window. Starts pathwick with its window "
                            "shown when none is running."};
};

QString help_text(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Without a QCoreApplication the parser does not know the program's name.
    text.replace("<executable_name>", kProgramName);
    return text;
}

CommandLine refused(const QString& problem) {
    return {CommandAction::refuse, QString("pathwick: %1\n%2").arg(problem, kTryHelp)};
}

}  // namespace

CommandLine parse_command_line(const QStringList& arguments) {
    const Options options;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Keeps notes about files and folders, from the system tray.\n"
        "With no option it starts hidden, with only its tray icon; the tray menu or the\n"
        "global hotkey (ctrl+shift+f unless set otherwise) shows its window.");
    parser.addOptions({options.help, options.version, options.toggle, options.show});

    if (!parser.parse(arguments)) return refused(parser.errorText());
    if (!parser.positionalArguments().isEmpty()) {
        return refused(QString("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]));
    }
    if (parser.isSet(options.help)) return {CommandAction::print, help_text(parser)};
    if (parser.isSet(options.version)) {
        return {CommandAction::print, kProgramName + " " + PATHWICK_VERSION + "\n"};
    }
    if (parser.isSet(options.toggle) && parser.isSet(options.show)) {
        return refused("--toggle and --show cannot be given together.");
    }
    if (parser.isSet(options.toggle)) return {CommandAction::toggle, {}};
    if (parser.isSet(options.show)) return {CommandAction::show, {}};
    return {CommandAction::run, {}};
}

}  // namespace pathwick
