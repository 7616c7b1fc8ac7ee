// The find's model over the tree's model: rows whose texts are ASCII are
// compared on their own bytes, the others on their folded texts, in one
// section alike; a large fill is folded on threads after it shows, a text
// typed meanwhile answered when the folding ends, and a refill, a change or
// the tree's end during the folding stops it safely.
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "ui/note_filter.h"
#include "ui/note_tree_model.h"
#include "ui/tree_rows.h"

using namespace pathwick;

namespace {

FileNote file_note(const std::string& path, const std::string& note) {
    return FileNote{SqlValue(path), note};
}

// Rows with and without texts beyond ASCII side by side in one section, and
// in the Current notes.
TreeContents mixed_rows() {
    TreeContents contents;
    contents.ungrouped = {
        file_note("/a/plain.txt", "nothing special"),
        file_note("/a/Café", "crème brûlée"),
        file_note("/a/REPORT.md", "Quarterly"),
        file_note("/a/straße", "ok"),
        file_note("/a/raw\xFF" "data", "x"),
        file_note("/a/ÜBER", "Grüße"),
        file_note("/a/over", "GRUSSE"),
        file_note("/a/İstanbul", ""),
        file_note("/a/istanbul", ""),
        file_note("/a/ışık", "light"),
    };
    contents.current_notes = {{1, "call the REPORTER"}, {2, "Ärger"}, {3, "plain"}};
    return contents;
}

// A fill large enough to be folded on threads: every hundredth row beyond
// ASCII, and the rest of it plain.
TreeContents large_rows(const std::string& word, int rows, int every = 100) {
    TreeContents contents;
    for (int i = 0; i < rows; ++i) {
        const std::string path = "/p/item-" + std::to_string(i);
        contents.ungrouped.push_back(file_note(path, i % every == 7 ? word : "plain note"));
    }
    contents.current_notes = {{1, "plain"}};
    return contents;
}

// What the find shows, by each row's first value.
QStringList shown(const NoteFilterModel& filter) {
    QStringList rows;
    for (int s = 0; s < filter.rowCount(); ++s) {
        const QModelIndex section = filter.index(s, 0);
        for (int r = 0; r < filter.rowCount(section); ++r) {
            rows << filter.index(r, kFilepathColumn, section).data().toString();
        }
    }
    return rows;
}

// The rows of a large fill whose note is `word`, as shown.
QStringList large_matches(int rows, int every = 100) {
    QStringList matches;
    for (int i = 7; i < rows; i += every) matches << QString("/p/item-%1").arg(i);
    return matches;
}

struct Fixture {
    NoteTreeModel model;
    NoteFilterModel filter;
    Fixture() { filter.setSourceModel(&model); }
};

}  // namespace

class NoteFilterTest : public QObject {
    Q_OBJECT

  private slots:
    void ascii_and_folded_rows_in_one_section_data();
    void ascii_and_folded_rows_in_one_section();
    void changed_rows_are_folded_as_they_are_now();
    void a_text_typed_while_folding_is_answered_when_it_ends();
    void a_refill_while_folding_answers_from_the_new_rows();
    void a_change_while_folding_is_answered_too();
    void the_tree_can_go_while_folding();
};

void NoteFilterTest::ascii_and_folded_rows_in_one_section_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("ASCII typed, a row beyond it")
        << "cafe" << QStringList{"/a/Café"};
    QTest::newRow("an accent typed, folded to ASCII") << "CAFÉ" << QStringList{"/a/Café"};
    QTest::newRow("an ASCII row, any case") << "report"
                                            << QStringList{"/a/REPORT.md", "Current Note 1"};
    QTest::newRow("ß typed as ss") << "STRASSE" << QStringList{"/a/straße"};
    QTest::newRow("a fold found in both kinds of row")
        << "grüße" << QStringList{"/a/ÜBER", "/a/over"};
    QTest::newRow("İ and i alike") << "istanbul" << QStringList{"/a/İstanbul", "/a/istanbul"};
    QTest::newRow("beyond ASCII once folded: only such rows")
        << "ış" << QStringList{"/a/ışık"};
    QTest::newRow("dotless ı is not i") << "ı" << QStringList{"/a/ışık"};
    QTest::newRow("the UTF-8 part of a path that is not") << "data"
                                                          << QStringList{"/a/raw\\xFFdata"};
    QTest::newRow("nothing across a byte that is not UTF-8") << "rawdata" << QStringList{};
    QTest::newRow("a Current note beyond ASCII") << "arger" << QStringList{"Current Note 2"};
    QTest::newRow("every path row") << "/A/"
                                    << QStringList{"/a/plain.txt", "/a/Café",     "/a/REPORT.md",
                                                   "/a/straße",    "/a/raw\\xFFdata", "/a/ÜBER",
                                                   "/a/over",      "/a/İstanbul", "/a/istanbul",
                                                   "/a/ışık"};
}

void NoteFilterTest::ascii_and_folded_rows_in_one_section() {
    QFETCH(QString, typed);
    QFETCH(QStringList, rows);
    Fixture tree;
    tree.model.reset(mixed_rows());
    QVERIFY(!tree.filter.folding());
    // Letter by letter, each text narrowing the one before, and typed at
    // once: the same rows.
    for (qsizetype letters = 1; letters <= typed.size(); ++letters) {
        tree.filter.set_text(typed.left(letters));
    }
    QCOMPARE(shown(tree.filter), rows);
    tree.filter.set_text(QString());
    tree.filter.set_text(typed);
    QCOMPARE(shown(tree.filter), rows);
}

void NoteFilterTest::changed_rows_are_folded_as_they_are_now() {
    Fixture tree;
    tree.model.reset(mixed_rows());
    tree.filter.set_text("zoë");
    QCOMPARE(shown(tree.filter), QStringList{});
    // A Current note's text written where it stands, from ASCII to beyond it
    // and back; notes added before and between the others, and one removed:
    // each compared as it is now, the others where they went.
    tree.model.save_current_note({3, "Zoë"});
    QCOMPARE(shown(tree.filter), QStringList{"Current Note 3"});
    tree.model.save_current_note({0, "ZOE first"});
    QCOMPARE(shown(tree.filter), (QStringList{"Current Note 0", "Current Note 3"}));
    tree.filter.set_text("ärger");
    QCOMPARE(shown(tree.filter), QStringList{"Current Note 2"});
    tree.model.remove_current_note(0);
    tree.model.save_current_note({2, "calm"});
    tree.model.save_current_note({4, "ÄRGER again"});
    QCOMPARE(shown(tree.filter), QStringList{"Current Note 4"});
    tree.filter.set_text("zoe");
    QCOMPARE(shown(tree.filter), QStringList{"Current Note 3"});
    tree.model.save_current_note({3, "plain"});
    QCOMPARE(shown(tree.filter), QStringList{});
    tree.filter.set_text("calm");
    QCOMPARE(shown(tree.filter), QStringList{"Current Note 2"});
}

void NoteFilterTest::a_text_typed_while_folding_is_answered_when_it_ends() {
    constexpr int kRows = 30000;
    Fixture tree;
    QSignalSpy changes(&tree.filter, &NoteFilterModel::shown_rows_changed);
    tree.model.reset(large_rows("Zürich", kRows));
    // The rows are there at once; the folding runs on until the event loop
    // hears that it ended.
    QVERIFY(tree.filter.folding());
    QCOMPARE(tree.model.file_rows(0).size(), std::size_t{kRows});
    changes.clear();
    for (const char* typed : {"z", "zu", "zur", "zü", "zürich"}) tree.filter.set_text(typed);
    // No answer yet, and none for an earlier text: every row shows.
    QVERIFY(tree.filter.shows_everything());
    QCOMPARE(tree.filter.text(), QString("zürich"));
    QVERIFY(!changes.isEmpty());
    changes.clear();

    QTRY_VERIFY(!tree.filter.folding());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(shown(tree.filter), large_matches(kRows));
    // Typed on once folded: answered at once.
    tree.filter.set_text("zurich");
    QCOMPARE(shown(tree.filter), large_matches(kRows));
}

void NoteFilterTest::a_refill_while_folding_answers_from_the_new_rows() {
    constexpr int kRows = 30000;
    Fixture tree;
    tree.model.reset(large_rows("Zürich", kRows));
    tree.filter.set_text("zurich");
    QVERIFY(tree.filter.folding());
    // Refilled twice before the folding ends, the first fill's rows freed:
    // the answer is the last fill's.
    tree.model.reset(large_rows("Genève", kRows, 50));
    tree.model.reset(large_rows("Zürich", kRows + 5000, 300));
    QVERIFY(tree.filter.folding());
    QVERIFY(tree.filter.shows_everything());
    QTRY_VERIFY(!tree.filter.folding());
    QCOMPARE(shown(tree.filter), large_matches(kRows + 5000, 300));
    // A refill after the answer, while the text stays: answered again.
    tree.model.reset(large_rows("Zürich", kRows, 1000));
    QTRY_VERIFY(!tree.filter.folding());
    QCOMPARE(shown(tree.filter), large_matches(kRows, 1000));
}

void NoteFilterTest::a_change_while_folding_is_answered_too() {
    constexpr int kRows = 30000;
    Fixture tree;
    tree.model.reset(large_rows("Zürich", kRows));
    tree.filter.set_text("zurich");
    QVERIFY(tree.filter.folding());
    // Written where it stands, added, and reordered, all while the rows are
    // folded: the folding stops for each and goes on after.
    tree.model.save_current_note({1, "ZÜRICH, written in place"});
    tree.model.save_current_note({2, "zurich, added"});
    tree.model.sort(kFilepathColumn, Qt::DescendingOrder);
    QVERIFY(tree.filter.folding());
    QTRY_VERIFY(!tree.filter.folding());
    QStringList expected = large_matches(kRows) << "Current Note 1" << "Current Note 2";
    QStringList found = shown(tree.filter);
    expected.sort();
    found.sort();
    QCOMPARE(found, expected);
}

void NoteFilterTest::the_tree_can_go_while_folding() {
    // The tree's model goes before the find (as the view's children go in
    // the order they were made): the folding stops before its rows go.
    auto model = std::make_unique<NoteTreeModel>();
    auto filter = std::make_unique<NoteFilterModel>();
    filter->setSourceModel(model.get());
    model->reset(large_rows("Zürich", 200000));
    filter->set_text("zurich");
    QVERIFY(filter->folding());
    model.reset();
    QVERIFY(!filter->folding());
    QTest::qWait(50);
    filter.reset();
}

QTEST_MAIN(NoteFilterTest)
#include "test_note_filter.moc"
