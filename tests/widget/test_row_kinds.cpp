// The tree's rows and the file system: each path is asked about once while
// its answer is out, however many rows show it; the answer colours every
// row of the path; a path is asked about again only once its rows were read
// again or the tree was filled again, and so is where a missing one went.
#include <QBrush>
#include <QColor>
#include <QSignalSpy>
#include <QTest>
#include <optional>
#include <string>

#include "ui/note_tree_model.h"
#include "ui/tree_rows.h"

using namespace pathwick;

namespace {

FileNote row_of(const std::string& path, std::int64_t place) {
    return FileNote{SqlValue(path), "note of " + path, place};
}

// "/a" ungrouped and in group G, "/b" ungrouped.
TreeContents two_paths() {
    TreeContents contents;
    contents.ungrouped = {row_of("/a", 1), row_of("/b", 2)};
    contents.groups.push_back({Group{SqlValue(std::int64_t{1}), SqlValue(std::string("G"))},
                               {row_of("/a", 1)}});
    return contents;
}

// What the view does when it paints every row: asks each path row's colour.
void colour_every_row(const NoteTreeModel& model) {
    for (int section = 0; section < model.rowCount(); ++section) {
        const QModelIndex parent = model.index(section, 0);
        for (int row = 0; row < model.rowCount(parent); ++row) {
            model.index(row, kFilepathColumn, parent).data(Qt::ForegroundRole);
        }
    }
}

// The colours of the rows of `path`, in the tree's order.
QStringList colours_of(const NoteTreeModel& model, const QString& path) {
    QStringList colours;
    for (int section = 0; section < model.rowCount(); ++section) {
        const QModelIndex parent = model.index(section, 0);
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex cell = model.index(row, kFilepathColumn, parent);
            if (cell.data(Qt::DisplayRole).toString() != path) continue;
            colours << cell.data(Qt::ForegroundRole).value<QBrush>().color().name();
        }
    }
    return colours;
}

// What happens to the tree between two showings of its rows.
enum Change { note_saved, rows_moved, full_fill, emptied_then_filled };

const QString kBlue = QColor("blue").name();
const QString kGreen = QColor("green").name();

}  // namespace

class RowKindsTest : public QObject {
    Q_OBJECT

  private slots:
    void each_path_asked_once_while_out();
    void asked_again_once_read_again_data();
    void asked_again_once_read_again();
};

void RowKindsTest::each_path_asked_once_while_out() {
    NoteTreeModel model;
    QStringList asked;
    model.set_kind_wanted([&](const QString& path) { asked << path; });
    model.reset(two_paths());

    colour_every_row(model);
    colour_every_row(model);
    QCOMPARE(asked, (QStringList{"/a", "/b"}));
    // Until its answer comes a row shows as a folder does.
    QCOMPARE(colours_of(model, "/a"), (QStringList{kGreen, kGreen}));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.apply_kind("/a", PathKind::file);
    QCOMPARE(changed.size(), 2);  // both rows of "/a", none of "/b"
    QCOMPARE(colours_of(model, "/a"), (QStringList{kBlue, kBlue}));
    QCOMPARE(colours_of(model, "/b"), QStringList{kGreen});

    // Known for the rest of the fill: shown again, nothing is asked.
    colour_every_row(model);
    QCOMPARE(asked, (QStringList{"/a", "/b"}));
}

void RowKindsTest::asked_again_once_read_again_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<QStringList>("asked_again");
    QTest::addColumn<QStringList>("still_found");

    QTest::newRow("a note saved in place keeps what is known")
        << int(note_saved) << QStringList{} << QStringList{"/a", "/b"};
    QTest::newRow("a path's rows read again ask for that path")
        << int(rows_moved) << QStringList{"/a"} << QStringList{"/b"};
    QTest::newRow("a full fill asks for every path")
        << int(full_fill) << QStringList{"/a", "/b"} << QStringList{};
    QTest::newRow("a hidden window's empty tree, then a fill")
        << int(emptied_then_filled) << QStringList{"/a", "/b"} << QStringList{};
}

void RowKindsTest::asked_again_once_read_again() {
    QFETCH(int, change);
    QFETCH(QStringList, asked_again);
    QFETCH(QStringList, still_found);

    NoteTreeModel model;
    QStringList asked;
    model.set_kind_wanted([&](const QString& path) { asked << path; });
    model.reset(two_paths());
    colour_every_row(model);
    model.apply_kind("/a", PathKind::missing);
    model.apply_kind("/b", PathKind::missing);
    model.apply_found("/a", "/a moved");
    model.apply_found("/b", "/b moved");
    asked.clear();

    // The note of "/a" saved: its rows stay where they are.
    PathRows saved{SqlValue(std::string("/a")), {row_of("/a", 1)}, {{1, {row_of("/a", 1)}}}};
    saved.ungrouped.front().note_text = "changed";
    // "/a" left group G: its rows are taken out and put in again.
    const PathRows left_group{SqlValue(std::string("/a")), {row_of("/a", 1)}, {}};
    switch (static_cast<Change>(change)) {
        case note_saved:
            QVERIFY(model.replace_path_rows({saved}));
            break;
        case rows_moved:
            QVERIFY(model.replace_path_rows({left_group}));
            break;
        case full_fill:
            model.reset(two_paths());
            break;
        case emptied_then_filled:
            model.clear();
            model.reset(two_paths());
            break;
    }
    colour_every_row(model);

    QCOMPARE(asked, asked_again);
    QStringList found;
    for (const QString& path : {QString("/a"), QString("/b")}) {
        if (model.row_kinds().found_at(path)) found << path;
    }
    QCOMPARE(found, still_found);
}

QTEST_MAIN(RowKindsTest)
#include "test_row_kinds.moc"
