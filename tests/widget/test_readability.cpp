// Whether the main window can be read: the tree's file and folder colours on
// light and dark backgrounds, and names for assistive technology.
#include <QAccessible>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeView>

#include "support/app_harness.h"
#include "support/file_bytes.h"
#include "ui/drag_drop_treeview.h"
#include "ui/row_colours.h"
#include "ui/tree_rows.h"

using namespace pathwick;
using namespace pathwick::testkit;

// Checks what a reader of the window gets from it rather than how it is drawn. Row colours come
// from asking the tree's own delegate for the text colour it would paint with, on one background
// per data row. The names come through Qt's accessibility interfaces, the same route a screen
// reader takes. Each test starts its own harness, so no state passes between them.
class ReadabilityTest : public QObject {
    Q_OBJECT

  private slots:
    void row_colours_read_well_data();
    void row_colours_read_well();
    void entry_and_tree_column_have_names();
};

void ReadabilityTest::row_colours_read_well_data() {
    QTest::addColumn<QColor>("base");
    QTest::addColumn<bool>("tags_kept");  // "blue" and "green" exactly as named

    QTest::newRow("white") << QColor("#ffffff") << true;
    QTest::newRow("light grey") << QColor("#f0f0f0") << true;
    QTest::newRow("dark theme") << QColor("#2d2d2d") << false;
    QTest::newRow("darker theme") << QColor("#1e1e1e") << false;
    QTest::newRow("black") << QColor("#000000") << false;
}

void ReadabilityTest::row_colours_read_well() {
    QFETCH(QColor, base);
    QFETCH(bool, tags_kept);

    AppHarness harness;
    // One path exists on disk and the other does not, so the rows get different kinds. The file
    // has to be there before the rows' kinds are asked for.
    const std::filesystem::path file_path = harness.env().work_dir() / "a.txt";
    write_file(file_path, "text");
    const QString file = QString::fromStdString(file_path.string());
    harness.db().exec("INSERT INTO notes (note_text, file_path) VALUES ('n', '" +
                      file.toStdString() + "'), ('n', '/no/such/folder')");
    PathWickApp& app = harness.start();
    tree_lines(app.tree());  // asks every row's kind and waits for the answers
    QPalette palette = app.tree()->palette();
    palette.setColor(QPalette::Base, base);
    app.tree()->setPalette(palette);

    auto* delegate = qobject_cast<RowColourDelegate*>(app.tree()->itemDelegate());
    QVERIFY(delegate);
    // Fills a style option as the view would before painting, with the tree's current palette, and
    // returns the text colour the delegate put in it. Nothing has to be drawn or sampled from
    // pixels.
    auto painted = [&](const QString& path, int column) {
        const QModelIndex row = find_row(app.tree(), "Ungrouped", path);
        QStyleOptionViewItem option;
        option.initFrom(app.tree()->viewport());
        option.palette = app.tree()->palette();
        delegate->initStyleOption(&option, row.siblingAtColumn(column));
        return option.palette.color(QPalette::Text);
    };

    const struct {
        QString path;
        QColor tag;
    } kinds[] = {{file, QColor("blue")}, {"/no/such/folder", QColor("green")}};
    for (const auto& kind : kinds) {
        for (int column : {kFilepathColumn, kNotesColumn}) {
            const QColor colour = painted(kind.path, column);
            // 4.5:1 is the WCAG AA minimum for normal text. By its formula green on #f0f0f0 comes
            // to about 4.51, just enough to keep the tag, while on black it is about 4.09 and blue
            // about 2.44, so both must change there.
            QVERIFY2(contrast_ratio(colour, base) >= 4.5,
                     qPrintable(QString("%1 on %2: %3:1")
                                    .arg(colour.name(), base.name())
                                    .arg(contrast_ratio(colour, base))));
            if (tags_kept) {
                QCOMPARE(colour, kind.tag);
            } else {
                // A lighter shade of the same hue.
                QVERIFY(std::abs(colour.hslHue() - kind.tag.hslHue()) <= 2);
                QVERIFY(colour.lightness() > kind.tag.lightness());
            }
        }
    }
}

void ReadabilityTest::entry_and_tree_column_have_names() {
    AppHarness harness;
    PathWickApp& app = harness.start();
    app.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.window()));

    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(app.hotkey_entry());
    QVERIFY(entry);
    QCOMPARE(entry->text(QAccessible::Name), QString("Hotkey:"));

    // The tree's columns, as a screen reader finds them in its header row.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(app.tree());
    QVERIFY(tree);
    QStringList headers;
    // The table's children include its cells as well as its headings, so the role picks out the
    // headings, in column order.
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* child = tree->child(i);
        if (child && child->role() == QAccessible::ColumnHeader) {
            headers << child->text(QAccessible::Name);
        }
    }
    // "Changed" too, which the headings' menu shows.
    QCOMPARE(headers.size(), 4);
    // The size check has already ended the test on a mismatch, so index 0 exists. The first
    // heading only has to be non-empty; the others are compared word for word.
    QVERIFY2(!headers[0].isEmpty(), qPrintable(headers.join(", ")));
    QCOMPARE(headers.mid(1), (QStringList{"Filepath", "Notes", "Changed"}));
}

QTEST_MAIN(ReadabilityTest)
#include "test_readability.moc"
