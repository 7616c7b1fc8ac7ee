// When each note was made and changed, in the window: the path's tooltip,
// the "Changed" column that the headings' menu shows (remembered in the
// settings file), and the rows ordered by it through a save and a full read.
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QSignalSpy>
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
    void reading_every_row_asks_for_a_bounded_batch();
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

// The times a fill asks for after its rows. Ordered by the Changed column,
// a fill asks for every path's; those of a fill since replaced are dropped,
// and a path's times from a change shown meanwhile stay. Otherwise the rows
// shown ask for theirs, one batch a turn, for their fill only.
void NoteTimesColumnTest::times_come_for_their_own_fill_only() {
    const auto contents = [] {
        TreeContents rows;
        rows.ungrouped = {FileNote{SqlValue(std::string("/a")), "a", 1},
                          FileNote{SqlValue(std::string("/b")), "b", 2}};
        return rows;
    };
    const auto times_at = [](std::int64_t ms) { return NoteTimes{ms, ms, false}; };
    const auto times_of = [&](std::int64_t changed) {
        PathTimes times;
        for (const char* path : {"/a", "/b"})
            times.emplace_back(path_hash(path, SqlValue(std::string()).index()), times_at(changed));
        return times;
    };
    const auto shown_at = [](std::int64_t ms) {
        return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime(),
                                  QLocale::ShortFormat);
    };
    {
        NoteTreeModel model;
        std::vector<std::uint64_t> asked;
        model.set_times_wanted([&](std::uint64_t fill) { asked.push_back(fill); });
        const auto changed_shown = [&](int row) {
            return model.index(row, kChangedColumn, model.index(0, 0)).data().toString();
        };
        model.sort(kChangedColumn, Qt::DescendingOrder);
        model.reset(contents());
        model.reset(contents());
        QCOMPARE(asked.size(), std::size_t{2});
        QVERIFY(model.times_pending());
        model.apply_times(asked[0], times_of(1000));
        QCOMPARE(changed_shown(0), QString());
        QVERIFY(model.times_pending());
        // "/b" saved before the times came: its own times win, and it comes first.
        PathRows saved{SqlValue(std::string("/b")),
                       {FileNote{SqlValue(std::string("/b")), "b2", 2}},
                       {},
                       times_at(5000)};
        QVERIFY(model.replace_path_rows({saved}));
        model.apply_times(asked[1], times_of(2000));
        QVERIFY(!model.times_pending());
        QCOMPARE(changed_shown(0), shown_at(5000));
        QCOMPARE(changed_shown(1), shown_at(2000));
        // A fill with its times read asks for none.
        TreeContents read = contents();
        read.times_read = true;
        model.reset(std::move(read));
        QCOMPARE(asked.size(), std::size_t{2});
        QVERIFY(!model.times_pending());
    }
    NoteTreeModel model;
    std::vector<std::pair<std::uint64_t, std::vector<SqlValue>>> batches;
    model.set_times_of_paths_wanted([&](std::uint64_t fill, std::vector<SqlValue> paths) {
        batches.emplace_back(fill, std::move(paths));
    });
    model.set_times_wanted([](std::uint64_t) { QFAIL("every path's times asked for"); });
    model.reset(contents());
    const QModelIndex section = model.index(0, 0);
    const auto tip = [&](int row) {
        return model.index(row, kFilepathColumn, section).data(Qt::ToolTipRole).toString();
    };
    // Both rows painted, "/a" asked twice: one batch, each path once.
    for (int row : {0, 1, 0}) model.index(row, kFilepathColumn, section).data();
    QVERIFY(batches.empty());
    QTRY_COMPARE(batches.size(), std::size_t{1});
    QCOMPARE(batches[0].second,
             (std::vector<SqlValue>{SqlValue(std::string("/a")), SqlValue(std::string("/b"))}));
    QVERIFY(!tip(0).contains("Changed: "));
    // An answer for an earlier fill is dropped.
    const std::vector<SqlValue> both = batches[0].second;
    model.apply_path_times(batches[0].first - 1, both, {times_at(3000), times_at(3000)});
    QVERIFY(!tip(0).contains("Changed: "));
    QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
    model.apply_path_times(batches[0].first, both, {times_at(4000), std::nullopt});
    QVERIFY(tip(0).contains("Changed: " + shown_at(4000)));
    QVERIFY(!tip(1).contains("Changed: "));
    QCOMPARE(repainted.size(), 1);
    QCOMPARE(repainted[0][1].value<QModelIndex>().row(), 1);
    // Known paths are not asked for again.
    model.index(1, kChangedColumn, section).data();
    QTest::qWait(10);
    QCOMPARE(batches.size(), std::size_t{1});

    // Ordered by Changed while only "/a"'s time is known, the rows are
    // ordered again when every time comes: rows of one time stand as stored.
    std::vector<std::uint64_t> all_asked;
    model.set_times_wanted([&](std::uint64_t fill) { all_asked.push_back(fill); });
    TreeContents three = contents();
    three.ungrouped.push_back(FileNote{SqlValue(std::string("/c")), "c", 3});
    model.reset(std::move(three));
    model.index(0, kFilepathColumn, model.index(0, 0)).data();
    QTRY_COMPARE(batches.size(), std::size_t{2});
    model.apply_path_times(batches[1].first, batches[1].second, {times_at(7000)});
    model.sort(kChangedColumn, Qt::AscendingOrder);
    const auto paths_shown = [&] {
        QStringList paths;
        const QModelIndex ungrouped = model.index(0, 0);
        for (int row = 0; row < model.rowCount(ungrouped); ++row)
            paths << model.index(row, kFilepathColumn, ungrouped).data().toString();
        return paths;
    };
    QCOMPARE(paths_shown(), (QStringList{"/b", "/c", "/a"}));
    QCOMPARE(all_asked.size(), std::size_t{1});
    PathTimes same;
    for (const char* path : {"/a", "/b", "/c"})
        same.emplace_back(path_hash(path, SqlValue(std::string()).index()), times_at(7000));
    model.apply_times(all_asked[0], std::move(same));
    QCOMPARE(paths_shown(), (QStringList{"/a", "/b", "/c"}));
}

// Something that reads every row's text (a type-ahead search) asks for a
// bounded number of paths' times; a row left out asks when it is read again
// once the others came.
void NoteTimesColumnTest::reading_every_row_asks_for_a_bounded_batch() {
    constexpr int kRows = 6000;
    TreeContents contents;
    for (int i = 0; i < kRows; ++i) {
        contents.ungrouped.push_back(
            FileNote{SqlValue("/many/" + std::to_string(i)), "n", i + 1});
    }
    NoteTreeModel model;
    std::vector<std::pair<std::uint64_t, std::vector<SqlValue>>> batches;
    model.set_times_of_paths_wanted([&](std::uint64_t fill, std::vector<SqlValue> paths) {
        batches.emplace_back(fill, std::move(paths));
    });
    model.reset(std::move(contents));
    const QModelIndex section = model.index(0, 0);
    for (int row = 0; row < kRows; ++row) model.index(row, kFilepathColumn, section).data();
    QTRY_COMPARE(batches.size(), std::size_t{1});
    const std::size_t asked = batches[0].second.size();
    QVERIFY2(asked > 0 && asked < static_cast<std::size_t>(kRows), qPrintable(QString::number(asked)));
    model.apply_path_times(batches[0].first, batches[0].second,
                           std::vector<std::optional<NoteTimes>>(asked, std::nullopt));
    model.index(kRows - 1, kFilepathColumn, section).data();
    QTRY_COMPARE(batches.size(), std::size_t{2});
    QCOMPARE(batches[1].second, (std::vector<SqlValue>{SqlValue("/many/" + std::to_string(kRows - 1))}));
}

QTEST_MAIN(NoteTimesColumnTest)
#include "test_note_times_column.moc"
