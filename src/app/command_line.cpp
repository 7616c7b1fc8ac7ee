/*
 * Turns the words the program was started with into one CommandLine: what to do, text to print,
 * and the platform, file or paths that go with it. parse_command_line first takes Qt's own words
 * out, then refuses unknown options, stray arguments and options that do not go together, and only
 * then builds the answer for the option given. Problems become a refusal whose text ends with the
 * pointer to --help. Nothing here prints or exits.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <tuple>

#include "ui/path_text.h"

namespace pathwick {
namespace {

const QString kProgramName = QStringLiteral("pathwick");
const QString kTryHelp = QStringLiteral("Try 'pathwick --help'.\n");

// An option with a trailing OLD or FILE takes a value; the others are plain flags. --note is a
// flag too: its paths arrive as positional arguments, so one --note can take several.
struct Options {
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{{"v", "version"}, "Show the version and exit."};
    QCommandLineOption toggle{"toggle",
                              "Show the running pathwick's window, or hide it when it is shown. "
                              "Starts pathwick with its window shown when none is running."};
    QCommandLineOption show{"show",
                            "Show the running pathwick's window. Starts pathwick with its window "
                            "shown when none is running."};
    QCommandLineOption note{"note",
                            "Open the note of each PATH in the running pathwick (starting it, "
                            "its window shown, when none runs), one after another, as \"Browse "
                            "Filepath\" does for a picked path. PATH... follows the option."};
    QCommandLineOption quit{"quit",
                            "End every running pathwick of yours as its tray menu's \"Exit\" "
                            "does, and exit; a copy with text being typed is not ended, and "
                            "the line says so. Nothing happens when none runs."};
    QCommandLineOption relink{"relink",
                              "After a file or folder was moved or renamed from OLD to NEW: "
                              "its note, and for a folder the note of every path under it, "
                              "move to the new place with their groups, in the running "
                              "pathwick when one runs. Refused, and nothing changes, when NEW "
                              "or a path under it has a note already. NEW follows OLD.",
                              "OLD"};
    QCommandLineOption export_to{"export",
                                 "Write every note, group and Current note to FILE as JSON (- "
                                 "for standard output) and exit; a running pathwick may go on.",
                                 "FILE"};
    QCommandLineOption import_from{"import",
                                   "Merge an export from FILE (- for standard input) into the "
                                   "notes and exit: new paths are added, a path whose note "
                                   "differs keeps its note and is reported.",
                                   "FILE"};
    QCommandLineOption restore{"restore",
                               "Replace every note, group and Current note with those of the "
                               "pathwick database FILE (a backup) and exit; the notes as they "
                               "were are kept first in backups/pathwick-before-restore-*.db. A "
                               "running pathwick does it itself and shows the restored notes.",
                               "FILE"};
};

QString help_text(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Without a QCoreApplication the parser does not know the program's name.
    text.replace("<executable_name>", kProgramName);
    return text;
}

CommandLine refused(const QString& problem) {
    // Both texts go in with one arg() call, so a %1 or %2 that the user typed inside the problem
    // is left as it is.
    return {CommandAction::refuse, QString("pathwick: %1\n%2").arg(problem, kTryHelp), {}};
}

// The options QGuiApplication, QApplication and the X11 plugin read for
// themselves, and whether the next word is their value.
const QStringList kQtOptionsWithValue = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "title",         "name",
    "style",           "stylesheet",         "visual",        "qmljsdebugger",
    "dialogs"};
// The word after one of these is read on its own: in "-reverse --show" the --show stays ours.
const QStringList kQtOptionsAlone = {"reverse", "widgetcount", "nograb",     "dograb",
                                     "sync",    "cmap",        "testability"};

// "-platform" or "--platform" gives "platform"; other words give nothing.
QString option_name(const QString& word) {
    if (word.startsWith("--")) return word.mid(2);
    // A lone "-" gives nothing and so passes as an ordinary word; --export and --import take it
    // for the standard streams.
    if (word.startsWith('-') && word.size() > 1) return word.mid(1);
    return {};
}

struct QtOptions {
    QStringList ours;  // the program name and every word that is not Qt's
    QString platform;
};

// Must run before unknown_option and the parser, which know none of Qt's options and would reject
// them. "pathwick -platform xcb --show" gives ours {pathwick, --show} and platform xcb, and so
// does "-platform=xcb" in its place. The values of Qt's other options are dropped, and of several
// -platform the last one counts.
QtOptions set_apart_qt_options(const QStringList& arguments) {
    QtOptions split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Word 0 is the program's name and is kept whatever it looks like.
        const QString name = i == 0 ? QString() : option_name(word).section('=', 0, 0);
        const bool value_joined = word.contains('=');
        if (kQtOptionsAlone.contains(name)) continue;
        if (!kQtOptionsWithValue.contains(name)) {
            split.ours << word;
            continue;
        }
        QString value;
        if (value_joined) {
            // Everything after the first '=', so the value may hold further '=' signs.
            value = word.section('=', 1);
        } else if (i + 1 < arguments.size()) {
            // Moving i on keeps the value from being read as a word of its own; with no word left
            // the value stays empty.
            value = arguments[++i];
        }
        if (name == "platform") split.platform = value;
    }
    return split;
}

// The first option word that is none of ours, as typed, dashes included.
QString unknown_option(const QStringList& words, const QStringList& known) {
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString name = option_name(words[i]);
        // After "--" the parser takes every word as positional, so a path that begins with a dash
        // is let through.
        if (words[i] == "--") break;
        if (!name.isEmpty() && !known.contains(name)) return words[i];
    }
    return {};
}

}  // namespace

CommandLine parse_command_line(const QStringList& arguments) {
    // The table below holds references to these options, so they must outlive it.
    const Options options;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Keeps notes about files and folders, from the system tray.\n"
        "With no option it starts hidden, with only its tray icon; the tray menu or the\n"
        "global hotkey (ctrl+shift+f unless set otherwise) shows its window.");
    // Which options go together: each row names the options it may be given
    // with (Qt's own go with any). Two options given together must be
    // allowed by either's row; --help and --version go with anything and
    // answer before it. Every option that says what to do goes alone.
    const QStringList everything = {"help", "version", "toggle", "show",    "note",
                                    "quit", "export",  "import", "restore", "relink"};
    // An option added to Options needs a row here too: the row registers it with the parser, makes
    // its names known to unknown_option and sets what it may be given with.
    const struct {
        const QCommandLineOption& option;
        QString name;
        QStringList goes_with;
    } table[] = {
        {options.help, "help", everything}, {options.version, "version", everything},
        {options.toggle, "toggle", {}},     {options.show, "show", {}},
        {options.note, "note", {}},         {options.quit, "quit", {}},
        {options.export_to, "export", {}},  {options.import_from, "import", {}},
        {options.restore, "restore", {}},   {options.relink, "relink", {}},
    };
    QStringList known;
    for (const auto& row : table) {
        parser.addOption(row.option);
        known << row.option.names();
    }
    parser.addPositionalArgument("PATH", "With --note: the files or folders whose notes to open.",
                                 "[--note PATH...]");
    // Makes -toggle mean --toggle rather than a cluster of one-letter options, in step with
    // option_name, which reads one dash and two alike.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    const QtOptions split = set_apart_qt_options(arguments);
    if (const QString unknown = unknown_option(split.ours, known); !unknown.isEmpty()) {
        return refused(QString("Unknown option '%1'.").arg(unknown));
    }
    // parse() hands an error back, where process() would print it and end the program. A bare
    // --export without its value ends up here.
    if (!parser.parse(split.ours)) return refused(parser.errorText());
    // This comes before --help is answered, so "pathwick --help notes.txt" is refused as well.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(options.note) &&
        !parser.isSet(options.relink)) {
        return refused(QString("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]));
    }

    // The options given, each once, in the order they were typed.
    QStringList given;
    // optionNames() repeats an option typed twice and gives -h as "h"; collecting the row's name
    // instead makes -h and --help one, so a repeated option does not clash with itself.
    for (const QString& typed : parser.optionNames()) {
        for (const auto& row : table) {
            if (row.option.names().contains(typed) && !given.contains(row.name)) given << row.name;
        }
    }
    const auto row_of = [&](const QString& name) -> const auto& {
        for (const auto& row : table) {
            if (row.name == name) return row;
        }
        return table[0];
    };
    for (qsizetype first = 0; first < given.size(); ++first) {
        for (qsizetype second = first + 1; second < given.size(); ++second) {
            // --toggle with --help passes by the help row alone, as toggle's own list is empty;
            // --toggle with --show is in neither list and is refused.
            if (row_of(given[first]).goes_with.contains(given[second]) ||
                row_of(given[second]).goes_with.contains(given[first])) {
                continue;
            }
            return refused(
                QString("--%1 cannot be given with --%2.").arg(given[first], given[second]));
        }
    }

    // From here on at most one option that says what to do is set, so the order of the tests
    // matters only for --help and --version, which must come first.
    if (parser.isSet(options.help)) return {CommandAction::print, help_text(parser), {}};
    if (parser.isSet(options.version)) {
        return {CommandAction::print, kProgramName + " " + PATHWICK_VERSION + "\n", {}};
    }
    if (parser.isSet(options.quit)) return {CommandAction::quit, {}, split.platform};
    for (const auto& [option, action, word] :
         {std::tuple{&options.export_to, CommandAction::export_notes, "--export"},
          std::tuple{&options.import_from, CommandAction::import_notes, "--import"}}) {
        if (!parser.isSet(*option)) continue;
        const QString file = parser.value(*option);
        // A missing value has already failed in the parser; this catches an empty one, as in
        // --export "". The name goes on as typed, so that "-" reaches the caller unchanged.
        if (file.isEmpty()) return refused(QString("%1 needs a file name, or -.").arg(word));
        return {action, {}, split.platform, file};
    }
    if (parser.isSet(options.restore)) {
        const QString file = parser.value(options.restore);
        if (file.isEmpty()) return refused("--restore needs a file name.");
        // Made absolute here, since a running pathwick that does the restore may have another
        // working folder.
        return {CommandAction::restore, {}, split.platform, absolute_path_text(file)};
    }
    if (parser.isSet(options.relink)) {
        const QStringList rest = parser.positionalArguments();
        // OLD is the option's value and NEW the only positional word: "--relink a b" gives a and
        // b, while "--relink a" leaves no positional word and "--relink a b c" leaves two, and
        // both are refused.
        if (parser.value(options.relink).isEmpty() || rest.size() != 1 || rest[0].isEmpty()) {
            return refused("--relink needs the old path and the new one: --relink OLD NEW.");
        }
        return {CommandAction::relink,
                {},
                split.platform,
                {},
                {absolute_path_text(parser.value(options.relink)), absolute_path_text(rest[0])}};
    }
    if (parser.isSet(options.note)) {
        if (parser.positionalArguments().isEmpty()) {
            return refused("--note needs at least one path.");
        }
        QStringList paths;
        // Order and repeated paths are kept as typed.
        for (const QString& path : parser.positionalArguments()) paths << absolute_path_text(path);
        return {CommandAction::note, {}, split.platform, {}, paths};
    }
    if (parser.isSet(options.toggle)) return {CommandAction::toggle, {}, split.platform};
    if (parser.isSet(options.show)) return {CommandAction::show, {}, split.platform};
    return {CommandAction::run, {}, split.platform};
}

}  // namespace pathwick
