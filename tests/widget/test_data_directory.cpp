// The data folder is the one the environment names, byte for byte: a path
// that is not UTF-8 must not become another folder (and an empty tree).
#include <QTest>
#include <filesystem>

#include "action_checks.h"
#include "support/app_harness.h"
#include "support/scoped_environment.h"

using namespace pathwick;
using namespace pathwick::testkit;

class DataDirectoryTest : public QObject {
    Q_OBJECT

  private slots:
    void a_path_that_is_not_utf8_is_used_as_it_is();
};

void DataDirectoryTest::a_path_that_is_not_utf8_is_used_as_it_is() {
#ifdef _WIN32
    QSKIP("Windows names files in UTF-16");
#endif
    AppHarness harness;
    const std::string base = harness.env().data_home().string() + "/caf\xff";
    const ScopedEnvironment data_home("XDG_DATA_HOME", base);
    const std::filesystem::path db = base + "/Tessilune/pathwick/pathwick.db";
    std::filesystem::create_directories(db.parent_path());
    {
        FixtureDb fixture(db);
        fixture.create_schema();
        fixture.exec("INSERT INTO Current_notes (note_text) VALUES ('found')");
    }

    harness.program_finds_data_directory = true;
    PathWickApp& app = harness.start();
    QCOMPARE(tree_lines(app.tree()).last(), QString("  Current Note 1 | found | -"));
    harness.dialogs().answer_text("added");
    QVERIFY(click_button(app, "Create/Edit Current Notes"));
    FixtureDb check(db);
    QCOMPARE(to_qt(check.rows("SELECT note_text FROM Current_notes ORDER BY id")),
             (QStringList{"found", "added"}));
    // Nothing was made under the folder with U+FFFD in place of the byte.
    QVERIFY(!std::filesystem::exists(harness.env().data_home() / "caf\xef\xbf\xbd"));
}

QTEST_MAIN(DataDirectoryTest)
#include "test_data_directory.moc"
