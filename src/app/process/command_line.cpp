/*
 * Turns the words of the command line into one CommandLine: an action with its file, paths, text
 * and Qt platform, or else a text to print or a refusal. Qt's own options are set apart first,
 * unknown options are refused next, and only then does QCommandLineParser read what is left. The
 * checks of what goes together work on rows of the option table. Once those checks and --help and
 * --version are past, at most one action remains, so the order of the last cases does not choose
 * between them. Nothing is carried out here; the result is only returned.
 */
#include "app/process/command_line.h"

#include <QCommandLineParser>
#include <algorithm>
#include <utility>
#include <vector>

#include "ui/path_text.h"

namespace pathwick {
namespace {

const QString kProgramName = QStringLiteral("pathwick");
const QString kTryHelp = QStringLiteral("Try 'pathwick --help'.\n");

// Every option of ours, what it takes and what it goes with: the parser, the
// check of what goes together and --help all read this one table.
struct OptionRow {
    QStringList names;  // the last is the one messages and the table use
    QString description;
    QString value_name;  // empty: the option takes no value
    // --help and --version go with anything, and answer before it.
    bool goes_with_anything = false;
    // The options it goes with besides those; every other goes alone.
    QStringList goes_with = {};
    // An option it is given only with.
    QString needs = {};
};

// Built once and never changed, so pointers to its rows stay valid for the life of the process,
// and one option is the same row, at the same address, whichever of its names was typed.
const std::vector<OptionRow>& option_table() {
    static const std::vector<OptionRow> table = {
        {{"h", "help"}, "Show this help and exit.", {}, true, {}, {}},
        {{"v", "version"}, "Show the version and exit.", {}, true, {}, {}},
        {{"toggle"},
         "Show the running pathwick's window, or hide it when it is shown. Starts pathwick with "
         "its window shown when none is running.",
         {},
         false,
         {},
         {}},
        {{"show"},
         "Show the running pathwick's window. Starts pathwick with its window shown when none "
         "is running.",
         {},
         false,
         {},
         {}},
        {{"note"},
         "Open the note of each PATH in the running pathwick (starting it, its window shown, "
         "when none runs), one after another, as \"Browse Filepath\" does for a picked path. "
         "PATH... follows the option.",
         {},
         false,
         {"text"},
         {}},
        {{"text"},
         "With --note: store TEXT as the note of each PATH without opening an editor, through "
         "the running pathwick when one runs, and exit once it is stored. - reads the text from "
         "standard input; spaces and line breaks around it are dropped, as the editor drops "
         "them, and an empty text stores an empty note.",
         "TEXT",
         false,
         {"note"},
         "note"},
        {{"quit"},
         "End every running pathwick of yours as its tray menu's \"Exit\" does, and exit; a "
         "copy with text being typed is not ended, and the line says so. Nothing happens when "
         "none runs.",
         {},
         false,
         {},
         {}},
        {{"export"},
         "Write every note, group and Current note to FILE as JSON (- for standard output) and "
         "exit; a running pathwick may go on.",
         "FILE",
         false,
         {},
         {}},
        {{"import"},
         "Merge an export from FILE (- for standard input) into the notes and exit: new paths "
         "are added, a path whose note differs keeps its note and is reported.",
         "FILE",
         false,
         {},
         {}},
        {{"restore"},
         "Replace every note, group and Current note with those of the pathwick database FILE "
         "(a backup) and exit; the notes as they were are kept first in "
         "backups/pathwick-before-restore-*.db. A running pathwick does it itself and shows the "
         "restored notes.",
         "FILE",
         false,
         {},
         {}},
        {{"relink"},
         "After a file or folder was moved or renamed from OLD to NEW: its note, and for a "
         "folder the note of every path under it, move to the new place with their groups, in "
         "the running pathwick when one runs. Refused, and nothing changes, when NEW or a path "
         "under it has a note already. NEW follows OLD.",
         "OLD",
         false,
         {},
         {}},
    };
    return table;
}

// Finds a row by any of its names, without dashes: "h" and "help" give the same row. Null for an
// empty or unknown name.
const OptionRow* row_named(const QString& name) {
    for (const OptionRow& row : option_table()) {
        if (row.names.contains(name)) return &row;
    }
    return nullptr;
}

QString long_name(const OptionRow& row) {
    return row.names.last();
}

// It is enough that one of the two rows names the other, so the order of the arguments does not
// matter. Names in goes_with must be long names, because they are compared with long_name.
bool go_together(const OptionRow& first, const OptionRow& second) {
    return first.goes_with_anything || second.goes_with_anything ||
           first.goes_with.contains(long_name(second)) ||
           second.goes_with.contains(long_name(first));
}

// What --help says after the options of which go together, from the table.
QString combinations_text() {
    QStringList alone;
    QStringList pairs;
    QStringList answering;
    for (const OptionRow& row : option_table()) {
        const QString name = "--" + long_name(row);
        if (row.goes_with_anything) {
            answering << name;
        } else if (row.goes_with.isEmpty()) {
            alone << name;
        } else {
            QStringList others;
            for (const QString& other : row.goes_with) others << "--" + other;
            pairs << QString("%1 goes with %2%3.")
                         .arg(name, others.join(", "),
                              row.needs.isEmpty() ? QString()
                                                  : QString(", and only with --%1").arg(row.needs));
        }
    }
    // One arg call with all three texts fills the places in a single pass, so a percent sign
    // inside an inserted text is not taken for a place.
    const QString text =
        QString(
            "Which options go together: %1 go with anything and answer alone; %2 each go "
            "alone. %3 Qt's own options (-platform, -style, ...) go with any.")
            .arg(answering.join(" and "), alone.join(", "), pairs.join(' '));
    // Wrapped as the parser wraps the options' lines.
    QString wrapped = "\n";
    QString line;
    for (const QString& word : text.split(' ')) {
        // The 1 is the space before the word. A line of 75 characters and a word of 4 would make
        // 80, so the word starts a new line; with a word of 3 they make 79 and stay together. A
        // word longer than 79 gets a line to itself, unbroken.
        if (!line.isEmpty() && line.size() + 1 + word.size() > 79) {
            wrapped += line + '\n';
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop writes a line only when the next word does not fit, so the last one is still
    // waiting here.
    return wrapped + line + '\n';
}

QString help_text(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Without a QCoreApplication the parser does not know the program's name.
    text.replace("<executable_name>", kProgramName);
    return text + combinations_text();
}

CommandLine refused(const QString& problem) {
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
const QStringList kQtOptionsAlone = {"reverse", "widgetcount", "nograb",     "dograb",
                                     "sync",    "cmap",        "testability"};

// "-platform" or "--platform" gives "platform"; other words give nothing.
QString option_name(const QString& word) {
    // "--" alone gives an empty name, as does "-" below, which stands for standard input or output
    // and must not be taken for an option.
    if (word.startsWith("--")) return word.mid(2);
    if (word.startsWith('-') && word.size() > 1) return word.mid(1);
    return {};
}

struct QtOptions {
    QStringList ours;  // the program name and every word that is not Qt's
    // The value of the last -platform given; empty when there was none.
    QString platform;
};

QtOptions set_apart_qt_options(const QStringList& arguments) {
    QtOptions split;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // The first word is the program's name and is kept whatever it looks like. For the others
        // the name ends at the first equals sign: "--platform=xcb" gives "platform".
        const QString name = i == 0 ? QString() : option_name(word).section('=', 0, 0);
        const bool value_joined = word.contains('=');
        if (kQtOptionsAlone.contains(name)) continue;
        if (!kQtOptionsWithValue.contains(name)) {
            split.ours << word;
            continue;
        }
        QString value;
        if (value_joined) {
            // All that follows the first equals sign, so a value may hold more of them:
            // "-stylesheet=a=b" gives "a=b".
            value = word.section('=', 1);
        } else if (i + 1 < arguments.size()) {
            // Moves past the value as well, so "-platform offscreen" leaves neither word in
            // `ours`. When the option is the last word there is nothing to take and the value
            // stays empty.
            value = arguments[++i];
        }
        if (name == "platform") split.platform = value;
    }
    return split;
}

// The first option word that is none of ours, as typed, dashes included.
// The value after an option that takes one is none ("--text '- call Ann'").
QString unknown_option(const QStringList& words, const QStringList& known) {
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString name = option_name(words[i]).section('=', 0, 0);
        // By convention "--" ends the options, and what follows is plain arguments even when it
        // begins with a dash.
        if (words[i] == "--") break;
        if (!name.isEmpty() && !known.contains(name)) return words[i];
        const OptionRow* row = name.isEmpty() ? nullptr : row_named(name);
        // Steps over the value. Without this, the text "- call Ann" would be read as an option
        // named " call Ann" and refused. A value joined by an equals sign is part of the same
        // word, so nothing is skipped.
        if (row && !row->value_name.isEmpty() && !words[i].contains('=')) ++i;
    }
    return {};
}

}  // namespace

// `arguments` must begin with the program's name, since the parser and the loops here pass over
// the first word. A command line that cannot be read comes back as CommandAction::refuse with its
// message; the parser is used through parse, which reports an error by returning false, not by
// ending the program.
CommandLine parse_command_line(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Keeps notes about files and folders, from the system tray.\n"
        "With no option it starts hidden, with only its tray icon; the tray menu or the\n"
        "global hotkey (ctrl+shift+f unless set otherwise) shows its window.");
    std::vector<QCommandLineOption> options;
    QStringList known;
    for (const OptionRow& row : option_table()) {
        options.emplace_back(row.names, row.description, row.value_name);
        parser.addOption(options.back());
        known << row.names;
    }
    parser.addPositionalArgument("PATH", "With --note: the files or folders whose notes to open.",
                                 "[--note PATH... [--text TEXT]]");
    // "-note" is then the same as "--note" and not the four options n, o, t and e, which agrees
    // with option_name, where one dash and two mean the same.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    // The parser knows only the options in our table and would refuse Qt's as unknown, so they
    // have to be gone before it runs. The platform is kept, for the result.
    const QtOptions split = set_apart_qt_options(arguments);
    if (const QString unknown = unknown_option(split.ours, known); !unknown.isEmpty()) {
        return refused(QString("Unknown option '%1'.").arg(unknown));
    }
    // An option of ours right after one that takes a value is that option,
    // not the value: "--export --note PATH" is the two options given together.
    QStringList words = split.ours;
    for (qsizetype i = 1; i + 1 < words.size(); ++i) {
        const OptionRow* row = row_named(option_name(words[i]));
        if (!row || row->value_name.isEmpty() || words[i].contains('=')) continue;
        // The equals sign gives the option an empty value, so the parser does not take the next
        // word for it. "--export --note a" becomes "--export= --note a", both options count as
        // given, and the check of pairs below refuses them by name.
        if (row_named(option_name(words[i + 1]))) words[i] += '=';
    }
    if (!parser.parse(words)) return refused(parser.errorText());
    // Only --note and --relink use plain words, as paths. Anywhere else one is a mistake, and the
    // first of them is named.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet("note") &&
        !parser.isSet("relink")) {
        return refused(QString("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]));
    }

    // The options given, each once, in the order they were typed.
    std::vector<const OptionRow*> given;
    for (const QString& typed : parser.optionNames()) {
        const OptionRow* row = row_named(typed);
        // The parser lists an option as often as it was typed, and "-h --help" as two names.
        // Comparing row addresses leaves one entry for each option, so no option is checked
        // against itself below, which "--show --show" would fail.
        if (row && std::find(given.begin(), given.end(), row) == given.end()) given.push_back(row);
    }
    for (std::size_t first = 0; first < given.size(); ++first) {
        // Looks at each pair once, the earlier option first, so the message names them as typed:
        // "--show --toggle" gives "--show cannot be given with --toggle."
        for (std::size_t second = first + 1; second < given.size(); ++second) {
            if (go_together(*given[first], *given[second])) continue;
            return refused(QString("--%1 cannot be given with --%2.")
                               .arg(long_name(*given[first]), long_name(*given[second])));
        }
    }

    // Answered before the check of `needs`, so "--help --text x" still prints the help. The check
    // of pairs has run already, so "--toggle --show --help" is refused.
    if (parser.isSet("help")) return {CommandAction::print, help_text(parser), {}};
    if (parser.isSet("version")) {
        return {CommandAction::print, kProgramName + " " + PATHWICK_VERSION + "\n", {}};
    }
    for (const OptionRow* row : given) {
        // Catches an option whose partner is absent, which the check of pairs cannot see: "--text
        // hi" alone forms no pair and is refused here.
        if (!row->needs.isEmpty() && !parser.isSet(row->needs)) {
            return refused(
                QString("--%1 is given only with --%2.").arg(long_name(*row), row->needs));
        }
    }
    if (parser.isSet("quit")) return {CommandAction::quit, {}, split.platform};
    for (const auto& [name, action] : {std::pair{"export", CommandAction::export_notes},
                                       std::pair{"import", CommandAction::import_notes}}) {
        if (!parser.isSet(name)) continue;
        const QString file = parser.value(name);
        // The parser accepts an empty value, from "--export=" or from the equals sign added above,
        // so it has to be refused here.
        if (file.isEmpty()) return refused(QString("--%1 needs a file name, or -.").arg(name));
        // The file stays as typed, because "-" has a meaning of its own and must not become a
        // path.
        return {action, {}, split.platform, file};
    }
    if (parser.isSet("restore")) {
        const QString file = parser.value("restore");
        if (file.isEmpty()) return refused("--restore needs a file name.");
        // Made absolute while the folder the command was typed in is still known; a running copy
        // that does the restoring may have another working folder.
        return {CommandAction::restore, {}, split.platform, absolute_path_text(file)};
    }
    if (parser.isSet("relink")) {
        const QStringList rest = parser.positionalArguments();
        // OLD is the option's own value and NEW the single plain word after it: "--relink a b"
        // gives the value "a" and the rest "b". A third path is refused, not ignored.
        if (parser.value("relink").isEmpty() || rest.size() != 1 || rest[0].isEmpty()) {
            return refused("--relink needs the old path and the new one: --relink OLD NEW.");
        }
        // The old path comes first and the new one second in the list of paths; the order alone
        // tells them apart.
        return {CommandAction::relink,
                {},
                split.platform,
                {},
                {absolute_path_text(parser.value("relink")), absolute_path_text(rest[0])}};
    }
    if (parser.isSet("note")) {
        // --note takes no value in the table, so its paths arrive as plain words, and the parser
        // does not complain when there are none.
        if (parser.positionalArguments().isEmpty()) {
            return refused("--note needs at least one path.");
        }
        QStringList paths;
        for (const QString& path : parser.positionalArguments()) paths << absolute_path_text(path);
        CommandLine line{CommandAction::note, {}, split.platform, {}, paths};
        // Asks whether the option was given, not whether its text is empty: an empty text is a
        // valid one and stores an empty note. A text of "-" is passed on as typed.
        if (parser.isSet("text")) {
            line.action = CommandAction::store_note;
            line.text = parser.value("text");
        }
        return line;
    }
    if (parser.isSet("toggle")) return {CommandAction::toggle, {}, split.platform};
    if (parser.isSet("show")) return {CommandAction::show, {}, split.platform};
    // No option of ours was given; Qt's own may have been.
    return {CommandAction::run, {}, split.platform};
}

}  // namespace pathwick
