// Which options go together: every option that says what to do goes alone
// (each pair of them is refused with one line and status 2, whichever comes
// first), --text only with --note, --help and --version go with anything,
// and Qt's own options with every one.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <utility>

#include "app/process/command_line.h"

namespace pathwick {
namespace {

// Each option that says what to do, as typed with its values.
const std::pair<const char*, QStringList> kActions[] = {
    {"toggle", {"--toggle"}},
    {"show", {"--show"}},
    {"note", {"--note", "/srv/a"}},
    {"quit", {"--quit"}},
    {"export", {"--export", "-"}},
    {"import", {"--import", "-"}},
    {"restore", {"--restore", "old.db"}},
    {"relink", {"--relink", "/srv/old", "/srv/new"}},
};

// Puts the program's name in front, as it stands in a real argument list, so the cases hold only
// the words a user types after it.
CommandLine parsed(const QStringList& words) {
    return parse_command_line(QStringList{"pathwick"} + words);
}

// Eight actions give 56 ordered pairs. As --note always goes last here, a pair with it is tried
// twice in the same order; the table of invalid combinations has --note first.
TEST(CommandLineOptions, NoTwoActionsGoTogetherInEitherOrder) {
    for (const auto& [first, first_words] : kActions) {
        for (const auto& [second, second_words] : kActions) {
            // Converting one side to QString compares the names as text rather than as pointers.
            if (QString(first) == second) continue;
            SCOPED_TRACE(std::string(first) + " then " + second);
            // The option that takes paths goes last, or the paths would be
            // the other's values.
            const QStringList words =
                QString(first) == "note" ? second_words + first_words : first_words + second_words;
            const CommandLine line = parsed(words);
            EXPECT_EQ(line.action, CommandAction::refuse);
            // The message names the options in the order typed, so the names swap along with the
            // words. For note and quit the words are --quit --note /srv/a, and the line says that
            // --quit cannot be given with --note.
            const QString typed_first = QString(first) == "note" ? second : first;
            const QString typed_second = QString(first) == "note" ? first : second;
            EXPECT_EQ(line.output.toStdString(),
                      QString("pathwick: --%1 cannot be given with --%2.\nTry 'pathwick --help'.\n")
                          .arg(typed_first, typed_second)
                          .toStdString());
        }
    }
}

// Both options are complete here, each with its value, so the refusal can only come from their
// being together.
TEST(CommandLineOptions, ExportWithNoteIsRefusedRatherThanDroppingThePaths) {
    const CommandLine line = parsed({"--export", "-", "--note", "/srv/report.txt"});
    EXPECT_EQ(line.action, CommandAction::refuse);
    EXPECT_EQ(line.output.toStdString(),
              "pathwick: --export cannot be given with --note.\nTry 'pathwick --help'.\n");
}

// Each refused line as a whole, the words in the order typed.
TEST(CommandLineOptions, InvalidCombinationsGetOneLine) {
    // Each case pairs the words with the middle of the message; the loop adds the prefix and the
    // help hint. Several cases show which problem is reported first: a bare --export after --note
    // lacks its value, and that is named before the clash, while --export=- has a value and so
    // gets the clash. An empty file name is likewise told apart from a missing one.
    const std::pair<QStringList, const char*> cases[] = {
        // An option of ours where a file name belongs is that option, not the file.
        {{"--export", "--note", "/srv/a"}, "--export cannot be given with --note."},
        {{"--import", "--restore", "old.db"}, "--import cannot be given with --restore."},
        {{"--note", "/srv/a", "--export"}, "Missing value after '--export'."},
        {{"--note", "/srv/a", "--export=-"}, "--note cannot be given with --export."},
        {{"--text", "hello"}, "--text is given only with --note."},
        {{"--show", "--text", "hello"}, "--show cannot be given with --text."},
        {{"--text", "hello", "--export", "-"}, "--text cannot be given with --export."},
        {{"--note", "/srv/a", "--text"}, "Missing value after '--text'."},
        {{"--note", "--text", "hello"}, "--note needs at least one path."},
        {{"--export", "--quit"}, "--export cannot be given with --quit."},
        {{"--export"}, "Missing value after '--export'."},
        {{"--export", ""}, "--export needs a file name, or -."},
        {{"--note", "/srv/a", "--text", "t", "--bogus"}, "Unknown option '--bogus'."},
    };
    for (const auto& [words, problem] : cases) {
        SCOPED_TRACE(words.join(' ').toStdString());
        const CommandLine line = parsed(words);
        EXPECT_EQ(line.action, CommandAction::refuse);
        EXPECT_EQ(line.output.toStdString(),
                  std::string("pathwick: ") + problem + "\nTry 'pathwick --help'.\n");
    }
}

TEST(CommandLineOptions, TextGoesWithNoteAndIsKeptAsGiven) {
    // Each text must come back unchanged, with its spaces, and an empty text still counts as
    // given. The case with -note and -text shows that one dash works for the long names too.
    const std::pair<QStringList, QString> cases[] = {
        {{"--note", "/srv/a", "--text", "call Ann"}, "call Ann"},
        {{"--text", "-", "--note", "/srv/a", "/srv/b"}, "-"},
        {{"--note", "/srv/a", "--text="}, ""},
        {{"--note", "/srv/a", "--text", ""}, ""},
        // A text that starts with a dash is the text, not an option.
        {{"--note", "/srv/a", "--text", "- call Ann"}, "- call Ann"},
        {{"--note", "/srv/a", "--text", "-x"}, "-x"},
        {{"-note", "/srv/a", "-text", "  spaced  "}, "  spaced  "},
        // Written with = it may be anything, an option's name too.
        {{"--note", "/srv/a", "--text=--help"}, "--help"},
    };
    for (const auto& [words, text] : cases) {
        SCOPED_TRACE(words.join(' ').toStdString());
        const CommandLine line = parsed(words);
        // Giving a text is what turns the action from note into store_note, so the empty texts
        // must lead here as well.
        ASSERT_EQ(line.action, CommandAction::store_note) << line.output.toStdString();
        EXPECT_EQ(line.text, text);
        // Guards against the text being taken at the cost of the paths, or a path being taken as
        // the text.
        EXPECT_FALSE(line.paths.isEmpty());
    }
    // The dash belongs to --text and both words after --note are paths, which gives two.
    EXPECT_EQ(parsed({"--text", "-", "--note", "/srv/a", "/srv/b"}).paths.size(), 2);
    EXPECT_EQ(parsed({"--note", "/srv/a"}).action, CommandAction::note);
}

TEST(CommandLineOptions, HelpSaysWhichGoTogether) {
    // simplified() turns line breaks and runs of spaces into single spaces, so the checks do not
    // depend on where the help text wraps.
    const QString help = parsed({"--help"}).output.simplified();
    EXPECT_TRUE(help.contains("--text <TEXT>")) << help.toStdString();
    EXPECT_TRUE(help.contains("--note goes with --text.")) << help.toStdString();
    EXPECT_TRUE(help.contains("--text goes with --note, and only with --note."))
        << help.toStdString();
    EXPECT_TRUE(
        help.contains("--toggle, --show, --quit, --export, --import, --restore, --relink "
                      "each go alone"))
        << help.toStdString();
}

TEST(CommandLineOptions, HelpAndVersionGoWithAnything) {
    for (const auto& [name, words] : kActions) {
        SCOPED_TRACE(name);
        // The answer goes in front of a complete action that would be accepted alone, so print
        // shows that it takes precedence and the action is not carried out.
        for (const char* answer : {"--help", "--version", "-h", "-v"}) {
            const CommandLine line = parsed(QStringList{QString(answer)} + words);
            EXPECT_EQ(line.action, CommandAction::print) << line.output.toStdString();
        }
    }
    // Help wins over the version even when it is typed second.
    EXPECT_TRUE(parsed({"--version", "--help"}).output.startsWith("Usage: pathwick"));
}

TEST(CommandLineOptions, EachActionAloneAndWithQtsOptions) {
    // Repeating one action is accepted, while a different one beside it is refused. Relinking
    // takes exactly two paths, neither of them empty, so one, three or an empty first path is
    // refused. Qt's options may stand before or after the action, with their value as a separate
    // word or after an equals sign.
    const std::pair<QStringList, CommandAction> cases[] = {
        {{}, CommandAction::run},
        {{"--toggle"}, CommandAction::toggle},
        {{"-platform", "xcb", "--show"}, CommandAction::show},
        {{"--note", "/srv/a", "-style", "fusion"}, CommandAction::note},
        {{"--quit", "--toggle", "--toggle"}, CommandAction::refuse},
        {{"--quit", "-platform=xcb"}, CommandAction::quit},
        {{"--export", "notes.json"}, CommandAction::export_notes},
        {{"--import", "-"}, CommandAction::import_notes},
        {{"--restore", "backups/old.db"}, CommandAction::restore},
        {{"--restore", ""}, CommandAction::refuse},
        {{"--toggle", "--toggle"}, CommandAction::toggle},
        {{"--relink", "old", "new"}, CommandAction::relink},
        {{"--relink", "old"}, CommandAction::refuse},
        {{"--relink", "old", "new", "third"}, CommandAction::refuse},
        {{"--relink", "", "new"}, CommandAction::refuse},
    };
    for (const auto& [words, action] : cases) {
        SCOPED_TRACE(words.join(' ').toStdString());
        // The second parse only supplies the message shown on failure.
        EXPECT_EQ(parsed(words).action, action) << parsed(words).output.toStdString();
    }
    // Absolute as the platform has it ("C:/srv/a" on Windows).
    EXPECT_EQ(parsed({"--note", "/srv/a", "-style", "fusion"}).paths,
              QStringList{QDir::cleanPath(QDir::current().absoluteFilePath("/srv/a"))});
    // The word after -platform is that option's value and is kept in a field of its own.
    EXPECT_EQ(parsed({"-platform", "xcb", "--show"}).platform, "xcb");
    // The running copy works in another folder: the file is named from here.
    EXPECT_EQ(parsed({"--restore", "backups/old.db"}).file,
              QDir::cleanPath(QDir::current().absoluteFilePath("backups/old.db")));
    // Both paths are made absolute, old before new. From /home/u, "photos" becomes /home/u/photos,
    // and the space in the second path stays.
    EXPECT_EQ(parsed({"--relink", "photos", "/srv/photos 2026"}).paths,
              (QStringList{QDir::cleanPath(QDir::current().absoluteFilePath("photos")),
                           QDir::cleanPath(QDir::current().absoluteFilePath("/srv/photos 2026"))}));
}

}  // namespace
}  // namespace pathwick
