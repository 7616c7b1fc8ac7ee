// A noted file or folder moved outside the program: found again by its
// identity near the old place (within its folder, one level up, in a
// sibling folder, under a renamed folder), not found when it is gone, when
// another file took its name, or when it went further than the look goes;
// and in the program, offered on the row ("Found at NEW — Relink") and
// relinked only when the user clicks it.
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/file_identity.h"
#include "ui/path_text.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace fs = std::filesystem;

namespace {

// As the program names a path it found: with "/" on Windows too, as Qt does.
QString text_of(const fs::path& path) {
    return QString::fromStdString(path.generic_string());
}

QStringList texts_of(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) texts << action->text();
    return texts;
}

}  // namespace

class MovedFilesTest : public QObject {
    Q_OBJECT

  private slots:
    void found_near_the_old_place_data();
    void found_near_the_old_place();
    void a_moved_file_is_offered_and_relinked_on_click();
};

void MovedFilesTest::found_near_the_old_place_data() {
    QTest::addColumn<QString>("noted");              // below the case's folder
    QTest::addColumn<QString>("moved_to");           // empty: deleted
    QTest::addColumn<QString>("same_name_written");  // another file, written after
    QTest::addColumn<bool>("found");
    QTest::newRow("renamed within its folder") << "docs/report.txt"
                                               << "docs/report-final.txt"
                                               << "" << true;
    QTest::newRow("moved one level up") << "docs/report.txt"
                                        << "report.txt"
                                        << "" << true;
    QTest::newRow("moved to a sibling folder") << "docs/report.txt"
                                               << "archive/2026/report.txt"
                                               << "" << true;
    QTest::newRow("its folder renamed") << "docs/report.txt"
                                        << "documents/report.txt"
                                        << "" << true;
    QTest::newRow("a folder renamed") << "photos/"
                                      << "photos (sorted)/"
                                      << "" << true;
    QTest::newRow("deleted") << "docs/report.txt"
                             << ""
                             << "" << false;
    QTest::newRow("deleted, another file of its name written in a sibling folder")
        << "docs/report.txt"
        << ""
        << "archive/report.txt" << false;
    QTest::newRow("deleted, another file of its name written one level up")
        << "docs/report.txt"
        << ""
        << "report.txt" << false;
    QTest::newRow("further than the look goes") << "docs/report.txt"
                                                << "far/away/down/here/report.txt"
                                                << "" << false;
}

void MovedFilesTest::found_near_the_old_place() {
    QFETCH(QString, noted);
    QFETCH(QString, moved_to);
    QFETCH(QString, same_name_written);
    QFETCH(bool, found);
    TempHome env;
    const fs::path root = env.work_dir() / "case";
    const bool folder = noted.endsWith('/');
    const fs::path old_path = root / noted.chopped(folder ? 1 : 0).toStdString();
    fs::create_directories(old_path.parent_path());
    if (folder) {
        fs::create_directories(old_path / "inside");
    } else {
        std::ofstream(old_path) << "the report\n";
    }
    // Others around it, so that the look has more than the file to go through.
    for (const char* other : {"docs/notes.txt", "archive/2025/old.txt", "a.txt"}) {
        fs::create_directories((root / other).parent_path());
        std::ofstream(root / other) << "the report\n";
    }
    const std::optional<FileIdentity> identity = identity_at(text_of(old_path));
    QVERIFY(identity);
    QCOMPARE(identity->is_dir, folder);

    fs::path new_path;
    if (moved_to.isEmpty()) {
        fs::remove(old_path);
    } else {
        new_path = root / moved_to.chopped(moved_to.endsWith('/') ? 1 : 0).toStdString();
        fs::create_directories(new_path.parent_path());
        fs::rename(old_path, new_path);
        // A folder emptied by the move stays: the look starts there.
        if (noted == "docs/report.txt" && moved_to.startsWith("documents")) {
            fs::rename(root / "docs", root / "docs-old");
        }
    }
    if (!same_name_written.isEmpty()) {
        std::ofstream(root / same_name_written.toStdString()) << "another report\n";
    }

    const std::optional<QString> place = find_moved(text_of(old_path), *identity);
    if (found) {
        QCOMPARE(place.value_or("nothing"), text_of(new_path));
    } else {
        QVERIFY2(!place, qPrintable(place.value_or("")));
    }
}

void MovedFilesTest::a_moved_file_is_offered_and_relinked_on_click() {
    AppHarness harness;
    const fs::path docs = harness.env().work_dir() / "docs";
    fs::create_directories(docs);
    const fs::path old_path = docs / "report.txt";
    const fs::path new_path = docs / "report-final.txt";
    std::ofstream(old_path) << "the report\n";
    harness.db().exec(
        "INSERT INTO groups (name) VALUES ('Work');"
        "INSERT INTO notes (note_text, file_path) VALUES ('read it', '" +
        old_path.generic_string() +
        "');"
        "INSERT INTO file_groups (file_path, group_id) VALUES ('" +
        old_path.generic_string() + "', 1);");
    PathWickApp& app = harness.start();
    // Its row seen: its identity is kept.
    tree_lines(app.tree());
    QTRY_COMPARE(harness.db().rows("SELECT file_path FROM file_identity"),
                 std::vector<std::string>{old_path.generic_string()});

    fs::rename(old_path, new_path);
    app.shown_tree().populate_tree();
    tree_lines(app.tree());  // the rows' kinds asked again
    const QString offer = "Found at " + shown_path(text_of(new_path)) + " — Relink";
    QTRY_VERIFY(find_row(app.tree(), "Work", text_of(old_path))
                    .siblingAtColumn(kFilepathColumn)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains("Nothing exists at this path.\n" + offer));
    const QModelIndex row = find_row(app.tree(), "Work", text_of(old_path));
    QCOMPARE(row.data(Qt::AccessibleTextRole).toString(),
             shown_path(text_of(old_path)) + " — Nothing exists at this path. " + offer);
    // Offered only: nothing has moved.
    QCOMPARE(to_qt(harness.db().rows("SELECT file_path FROM notes")),
             QStringList{text_of(old_path)});

    select_only(row);
    std::unique_ptr<QMenu> menu(app.tree()->row_menu(row));
    QCOMPARE(texts_of(menu.get()),
             (QStringList{"Open", "Open Containing Folder", "Copy Path", "Relink…", offer}));
    trigger(menu.get(), offer);

    QCOMPARE(to_qt(harness.db().rows("SELECT file_path, note_text FROM notes UNION ALL SELECT "
                                     "file_path, group_id FROM file_groups")),
             (QStringList{text_of(new_path) + "|read it", text_of(new_path) + "|1"}));
    QVERIFY(find_row(app.tree(), "Work", text_of(new_path)).isValid());
    QVERIFY(!find_row(app.tree(), "Work", text_of(old_path)).isValid());
    QVERIFY(harness.dialogs().shown().empty());
}

QTEST_MAIN(MovedFilesTest)
#include "test_moved_files.moc"
