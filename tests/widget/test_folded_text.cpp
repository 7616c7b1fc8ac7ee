// The find's comparison of typed text with stored UTF-8: the same answer as
// QString::contains with Qt::CaseInsensitive, without making a QString.
#include <QTest>

#include "ui/folded_text.h"

using pathwick::FoldedNeedle;

namespace {

// The view is built from pointer and length, so empty and malformed bytes go through as they are.
// It borrows the bytes of haystack, which outlives the call.
bool found(const QString& needle, const QByteArray& haystack) {
    return FoldedNeedle(needle).found_in(
        std::string_view(haystack.constData(), static_cast<std::size_t>(haystack.size())));
}

}  // namespace

class FoldedTextTest : public QObject {
    Q_OBJECT

  private slots:
    void finds_as_unicode_folds_case_data();
    void finds_as_unicode_folds_case();
    void agrees_with_qstring_over_every_pair();
    void a_longer_text_narrows_a_find();
};

void FoldedTextTest::finds_as_unicode_folds_case_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QByteArray>("haystack");
    QTest::addColumn<bool>("expected");

    QTest::newRow("any case") << "rEpOrT" << QByteArray("/home/u/Report.txt") << true;
    QTest::newRow("at the very end") << "txt" << QByteArray("/a/b.TXT") << true;
    QTest::newRow("only at the start") << "/home" << QByteArray("/HOME/x") << true;
    QTest::newRow("not there") << "draft" << QByteArray("/a/daft.txt") << false;
    QTest::newRow("longer than the text") << "abcdef" << QByteArray("abc") << false;
    // Searching for "ab" meets an a or A at offsets 0, 1 and 3 with no b after it. The match
    // starts at offset 4, so the search must go on after each failed start, in either case.
    QTest::newRow("a first letter met in both cases before the match")
        << "ab" << QByteArray("aAxAaB") << true;
    // The try at offset 0 reads a, a and then fails on the third a. The match starts at offset 1,
    // inside the part just read, so a search that skipped that part would lose it.
    QTest::newRow("a partial match just before the real one")
        << "aab" << QByteArray("aaab") << true;
    QTest::newRow("a sign, no letter") << "-0" << QByteArray("item-00012") << true;
    QTest::newRow("ü finds Ü") << "über" << QByteArray("/x/ÜBER") << true;
    QTest::newRow("Ü finds ü") << "ÜBER" << QByteArray("/x/über") << true;
    QTest::newRow("beyond ASCII, not there") << "über" << QByteArray("/x/uber") << false;
    QTest::newRow("ASCII among letters beyond it")
        << "grusse" << QByteArray("Grüße, GRUSSE") << true;
    // The Kelvin sign takes three bytes in UTF-8 and the k it folds to takes one, so byte lengths
    // cannot be compared. The literal is split because the e after \xAA would otherwise be read as
    // another hex digit.
    QTest::newRow("the Kelvin sign folds to k") << "kelvin"
                                                << QByteArray(
                                                       "\xE2\x84\xAA"
                                                       "elvin")
                                                << true;
    QTest::newRow("the long s folds to s") << "ss"
                                           << QByteArray(
                                                  "\xC5\xBF"
                                                  "s")
                                           << true;
    // Folding maps one character to one character. ß is not expanded to ss, which matches what
    // QString does.
    QTest::newRow("ß is one letter, not SS") << "ß" << QByteArray("STRASSE") << false;
    QTest::newRow("Greek final sigma") << "σ" << QByteArray("ΛΌΓΟΣ") << true;
    // The bytes are U+10400 and the needle is U+10428, its small form. Each is a surrogate pair in
    // UTF-16, so folding must work on whole code points.
    QTest::newRow("beyond the first plane") << "𐐨" << QByteArray("\xF0\x90\x90\x80") << true;
    // The text holds a byte that is never valid, a lead byte followed by a space, and a sequence
    // cut off at the end. None of them may swallow the match or lead the search past the last
    // byte.
    QTest::newRow("broken UTF-8 around a match")
        << "note" << QByteArray("\xFF\xC3 NOTE \xE2\x82") << true;
    QTest::newRow("an empty find holds everywhere") << "" << QByteArray("") << true;
}

void FoldedTextTest::finds_as_unicode_folds_case() {
    QFETCH(QString, needle);
    QFETCH(QByteArray, haystack);
    QFETCH(bool, expected);
    QCOMPARE(found(needle, haystack), expected);
    // QString is asked as well, so a wrong expectation in the table fails too.
    QCOMPARE(found(needle, haystack),
             QString::fromUtf8(haystack).contains(needle, Qt::CaseInsensitive));
}

void FoldedTextTest::agrees_with_qstring_over_every_pair() {
    const QStringList texts{
        "Report",   "REPORT.pdf", "über",   "ÜBER alles",  "ſtraſſe", "STRASSE", "ǅemal", "Ǆ",
        "İstanbul", "ı",          "KELVIN", "\u212Aelvin", "ΣΊΣΥΦΟΣ", "σίσυφος", "東京",  "a\u0301",
        "Á",        "x",          "",       "é",           "É",       "ǈ",       "ǉ"};
    for (const QString& haystack : texts) {
        for (const QString& needle : texts) {
            const bool expected = haystack.contains(needle, Qt::CaseInsensitive);
            if (found(needle, haystack.toUtf8()) != expected) {
                QFAIL(qPrintable(QStringLiteral("\"%1\" in \"%2\": expected %3")
                                     .arg(needle, haystack, expected ? "found" : "not found")));
            }
        }
    }
}

void FoldedTextTest::a_longer_text_narrows_a_find() {
    // One find narrows another when its folded text contains the other's: whatever holds "item-0"
    // also holds "item". It does not work the other way round, and the order of the letters
    // counts, as the last two checks show.
    QVERIFY(FoldedNeedle("item-0").narrows(FoldedNeedle("item")));
    QVERIFY(FoldedNeedle("ITEM").narrows(FoldedNeedle("te")));
    QVERIFY(FoldedNeedle("über").narrows(FoldedNeedle("Ü")));
    QVERIFY(FoldedNeedle("x").narrows(FoldedNeedle("")));
    QVERIFY(!FoldedNeedle("item").narrows(FoldedNeedle("items")));
    QVERIFY(!FoldedNeedle("ab").narrows(FoldedNeedle("ba")));
}

QTEST_GUILESS_MAIN(FoldedTextTest)
#include "test_folded_text.moc"
