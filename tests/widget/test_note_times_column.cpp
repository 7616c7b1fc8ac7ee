// When each note was made and changed, in the window: the path's tooltip,
// the "Changed" column that the headings' menu shows (remembered in the
// settings file), and the rows ordered by it through a save and a full read.
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <fstream>
#include <sstream>

#include "action_checks.h"
#include "support/app_harness.h"
#include "ui/drag_drop_treeview.h"
#include "ui/note_tree_model.h"
#include "ui/tree_columns.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

namespace {

QString shown_local(const char* utc) {
    return QLocale().toString(QDateTime::fromString(utc, Qt::ISODateWithMs).toLocalTime(),
                              QLocale::ShortFormat);
}

// The first values of the rows of the section at `position`, in the order shown.
QStringList paths_in(QTreeView* tree, int position) {
    QStringList paths;
    const QModelIndex section = section_at(tree, position);
    QAbstractItemModel* model = tree->model();
    for (int row = 0; row < model->rowCount(section); ++row)
        paths << model->index(row, kFilepathColumn, section).data().toString();
    return paths;
}

std::string file_text(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

}  // namespace

class NoteTimesColumnTest : public QObject {
    Q_OBJECT

  private slots:
    void tooltip_says_when_made_and_changed();
    void column_shown_from_the_menu_is_remembered();
    void rows_ordered_by_changed_stay_so_after_a_save();
    void times_come_for_their_own_fill_only();
};

void NoteTimesColumnTest::tooltip_says_when_made_and_changed() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a'), ('b', '/gone/b');"
        "INSERT INTO note_times VALUES ('/gone/a', '2026-05-01T08:00:00.000Z', "
        "'2026-06-02T09:30:00.000Z', 0)");
    PathWickApp& app = harness.start();
    app.show_window();
    const auto tip_of = [&](const QString& path) {
        return find_row(app.tree(), "Ungrouped", path)
            .siblingAtColumn(kFilepathColumn)
            .data(Qt::ToolTipRole)
            .toString();
    };
    // The times are read after the rows, and come in behind them.
    QTRY_VERIFY2(tip_of("/gone/a").contains("Made: " + shown_local("2026-05-01T08:00:00.000Z") +
                                            "\n"),
                 qPrintable(tip_of("/gone/a")));
    const QString made_here = tip_of("/gone/a");
    QVERIFY2(made_here.contains("Changed: " + shown_local("2026-06-02T09:30:00.000Z") + "\n"),
             qPrintable(made_here));
    // A note from before the times were kept: first seen at this start.
    const QString seen = find_row(app.tree(), "Ungrouped", "/gone/b")
                             .siblingAtColumn(kFilepathColumn)
                             .data(Qt::ToolTipRole)
                             .toString();
    QVERIFY2(seen.contains("First seen: ") && seen.contains("(made before then)"),
             qPrintable(seen));
}

void NoteTimesColumnTest::column_shown_from_the_menu_is_remembered() {
    {
        AppHarness harness;
        harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a')");
        PathWickApp& app = harness.start();
        app.show_window();
        QHeaderView* header = app.tree()->header();
        QVERIFY(header->isSectionHidden(kChangedColumn));
        auto* columns = app.tree()->findChild<ColumnSharing*>();
        QVERIFY(columns);
        // What the menu's "Changed" does once it is ticked.
        columns->set_changed_shown(true);
        emit columns->changed_shown_chosen(true);
        QVERIFY(!header->isSectionHidden(kChangedColumn));
        QVERIFY2(file_text(harness.env().settings_path()).find("\"show_changed_column\": true") !=
                     std::string::npos,
                 file_text(harness.env().settings_path()).c_str());
        // The columns still fill the width between them.
        int sum = 0;
        for (int c = 0; c < kTreeColumns; ++c)
            if (!header->isSectionHidden(c)) sum += header->sectionSize(c);
        QCOMPARE(sum, header->width());
        QVERIFY(header->sectionSize(kChangedColumn) > 0);
    }
    AppHarness again;
    std::ofstream(again.env().settings_path())
        << R"({"hotkey": "ctrl+shift+f", "show_changed_column": true})";
    PathWickApp& app = again.start();
    QVERIFY(!app.tree()->header()->isSectionHidden(kChangedColumn));
}

void NoteTimesColumnTest::rows_ordered_by_changed_stay_so_after_a_save() {
    AppHarness harness;
    harness.db().exec(
        "INSERT INTO notes (note_text, file_path) VALUES ('a', '/gone/a'), ('b', '/gone/b'), "
        "('c', '/gone/c');"
        "INSERT INTO note_times VALUES ('/gone/a', '2026-01-01T00:00:00.000Z', "
        "'2026-03-01T00:00:00.000Z', 0), ('/gone/b', '2026-01-01T00:00:00.000Z', "
        "'2026-01-02T00:00:00.000Z', 0), ('/gone/c', '2026-01-01T00:00:00.000Z', "
        "'2026-02-01T00:00:00.000Z', 0)");
    PathWickApp& app = harness.start();
    app.show_window();
    QCOMPARE(paths_in(app.tree(), 0), (QStringList{"/gone/a", "/gone/b", "/gone/c"}));
    // No arrow over the stored order; one over the heading the rows follow.
    QVERIFY(!app.tree()->header()->isSortIndicatorShown());
    app.tree()->sortByColumn(kChangedColumn, Qt::DescendingOrder);
    QVERIFY(app.tree()->header()->isSortIndicatorShown());
    // Ordered again when the times, read after the rows, come.
    QTRY_COMPARE(paths_in(app.tree(), 0), (QStringList{"/gone/a", "/gone/c", "/gone/b"}));
    QCOMPARE(find_row(app.tree(), "Ungrouped", "/gone/c")
                 .siblingAtColumn(kChangedColumn)
                 .data()
                 .toString(),
             shown_local("2026-02-01T00:00:00.000Z"));

    // The oldest note edited now: it comes first, and its made time stays.
    script(harness.dialogs(), {"b edited"});
    select_only(find_row(app.tree(), "Ungrouped", "/gone/b"));
    QTest::keyClick(app.tree(), Qt::Key_F2);
    QVERIFY(harness.dialogs().all_answers_used());
    QTRY_COMPARE(paths_in(app.tree(), 0), (QStringList{"/gone/b", "/gone/a", "/gone/c"}));
    QCOMPARE(harness.db().rows("SELECT created FROM note_times WHERE file_path = '/gone/b'"),
             std::vector<std::string>{"2026-01-01T00:00:00.000Z"});

    app.tree()->sortByColumn(kFilepathColumn, Qt::DescendingOrder);
    QCOMPARE(paths_in(app.tree(), 0), (QStringList{"/gone/c", "/gone/b", "/gone/a"}));
    // The tree column's heading gives back the order as stored.
    app.tree()->sortByColumn(kTreeColumn, Qt::AscendingOrder);
    QCOMPARE(paths_in(app.tree(), 0), (QStringList{"/gone/a", "/gone/b", "/gone/c"}));
    QVERIFY(!app.tree()->header()->isSortIndicatorShown());
}

// The times a fill asks for after its rows: those of a fill since replaced
// are dropped, and a path's times from a change shown meanwhile stay.
void NoteTimesColumnTest::times_come_for_their_own_fill_only() {
    NoteTreeModel model;
    std::vector<std::uint64_t> asked;
    model.set_times_wanted([&](std::uint64_t fill) { asked.push_back(fill); });
    const auto contents = [] {
        TreeContents rows;
        rows.ungrouped = {FileNote{SqlValue(std::string("/a")), "a", 1},
                          FileNote{SqlValue(std::string("/b")), "b", 2}};
        return rows;
    };
    const auto times_of = [](std::int64_t changed) {
        PathTimes times;
        for (const char* path : {"/a", "/b"}) {
            times.emplace_back(path_hash(path, SqlValue(std::string()).index()),
                               NoteTimes{changed, changed, false});
        }
        return times;
    };
    const auto changed_shown = [&](int row) {
        return model.index(row, kChangedColumn, model.index(0, 0)).data().toString();
    };
    model.reset(contents());
    model.reset(contents());
    QCOMPARE(asked.size(), std::size_t{2});
    QVERIFY(model.times_pending());
    model.apply_times(asked[0], times_of(1000));
    QCOMPARE(changed_shown(0), QString());
    QVERIFY(model.times_pending());

    // "/b" saved before the times came: its own times win.
    PathRows saved{SqlValue(std::string("/b")), {FileNote{SqlValue(std::string("/b")), "b2", 2}}, {},
                   NoteTimes{5000, 5000, false}};
    QVERIFY(model.replace_path_rows({saved}));
    model.apply_times(asked[1], times_of(2000));
    QVERIFY(!model.times_pending());
    QCOMPARE(changed_shown(0),
             QLocale().toString(QDateTime::fromMSecsSinceEpoch(2000, Qt::UTC).toLocalTime(),
                                QLocale::ShortFormat));
    QCOMPARE(changed_shown(1),
             QLocale().toString(QDateTime::fromMSecsSinceEpoch(5000, Qt::UTC).toLocalTime(),
                                QLocale::ShortFormat));
    // A fill with its times read asks for none.
    TreeContents read = contents();
    read.times_read = true;
    model.reset(std::move(read));
    QCOMPARE(asked.size(), std::size_t{2});
    QVERIFY(!model.times_pending());
}

QTEST_MAIN(NoteTimesColumnTest)
#include "test_note_times_column.moc"
