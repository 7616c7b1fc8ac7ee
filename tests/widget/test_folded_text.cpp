// The find's comparison of typed text with stored UTF-8: both folded for
// case and accents after Unicode decomposition, the stored bytes that are
// not UTF-8 kept apart from the text around them.
#include <QTest>

#include "ui/folded_text.h"

using pathwick::FoldedNeedle;

namespace {

// The haystack goes over with its explicit size, so a zero byte inside it would not end the
// search. The view only borrows the array's bytes, which the caller keeps alive during the call.
bool found(const QString& needle, const QByteArray& haystack) {
    return FoldedNeedle(needle).found_in(
        std::string_view(haystack.constData(), static_cast<std::size_t>(haystack.size())));
}

// The same fold made from Qt's whole-string normalisation, as a check on
// the letter-by-letter tables: decomposed (NFKD), marks dropped, folded,
// "ß" as "ss", decomposed and without marks again.
QString reference_fold(const QString& text) {
    // Works on whole code points, because a mark beyond the first plane is two surrogates in a
    // QString and neither half has the category of a mark. Spacing and enclosing marks are kept.
    const auto without_marks = [](const QString& decomposed) {
        QString kept;
        for (const char32_t c : decomposed.toUcs4()) {
            if (QChar::category(c) != QChar::Mark_NonSpacing) kept += QString::fromUcs4(&c, 1);
        }
        return kept;
    };
    // The order matters: decomposing first parts an accent from its letter so that it can be
    // dropped. "É" becomes "E" and U+0301, then "E", then "e".
    QString folded = without_marks(text.normalized(QString::NormalizationForm_KD)).toCaseFolded();
    // "ß" has no decomposition, so normalising alone would never bring "Straße" and "STRASSE" to
    // the same "strasse".
    folded.replace(QChar(0x00DF), QStringLiteral("ss"));
    return without_marks(folded.normalized(QString::NormalizationForm_KD));
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// the slot of the same name, which then runs once for each row.
class FoldedTextTest : public QObject {
    Q_OBJECT

  private slots:
    void finds_folded_text_data();
    void finds_folded_text();
    void agrees_with_whole_string_normalisation();
    void a_longer_text_narrows_a_find();
    void ascii_text_is_searched_as_its_fold();
};

// The needle is a QString, as typed text is, while the haystack is raw bytes, so that a row can
// hold sequences that no QString would carry over unchanged.
void FoldedTextTest::finds_folded_text_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QByteArray>("haystack");
    QTest::addColumn<bool>("expected");

    QTest::newRow("any case") << "rEpOrT" << QByteArray("/home/u/Report.txt") << true;
    QTest::newRow("at the very end") << "txt" << QByteArray("/a/b.TXT") << true;
    QTest::newRow("not there") << "draft" << QByteArray("/a/daft.txt") << false;
    QTest::newRow("longer than the text") << "abcdef" << QByteArray("abc") << false;
    // Starting at byte 0, "aa" matches and the third "a" is not "b". The real match starts at byte
    // 1, inside the part already compared, so a search that resumed after the failed part would
    // miss it.
    QTest::newRow("a partial match just before the real one")
        << "aab" << QByteArray("aaab") << true;
    QTest::newRow("ü finds Ü") << "über" << QByteArray("/x/ÜBER") << true;
    QTest::newRow("without accents, accented text") << "resume" << QByteArray("Résumé") << true;
    QTest::newRow("accented, text without them") << "résumé" << QByteArray("RESUME") << true;
    // CC 81 is U+0301, the combining acute accent. It is dropped from the text just as the accent
    // of the needle's "é" is, so both sides hold "cafe".
    QTest::newRow("composed needle, decomposed text")
        << "café" << QByteArray("Cafe\xCC\x81 noir") << true;
    QTest::newRow("decomposed needle, composed text")
        << QString::fromUtf8("CAFE\xCC\x81") << QByteArray("le café") << true;
    // "İ" decomposes to "I" and a combining dot above. The dot goes as a mark and "I" folds to
    // "i".
    QTest::newRow("İ folds to i") << "istanbul" << QByteArray("İstanbul") << true;
    QTest::newRow("i finds İ in capitals") << "İSTANBUL" << QByteArray("istanbul") << true;
    QTest::newRow("dotless ı is not i") << "ı" << QByteArray("Istanbul") << false;
    // The match is in the second word: the needle folds to "ıs", and the text to "isik ısık",
    // because a capital "I" folds to the dotted letter.
    QTest::newRow("dotless ı finds itself") << "ış" << QByteArray("IŞIK ışık") << true;
    QTest::newRow("capital I is no dotless ı") << "IŞIK" << QByteArray("ışık") << false;
    QTest::newRow("ß is ss") << "strasse" << QByteArray("Straße") << true;
    QTest::newRow("capital ẞ is ss") << "ss" << QByteArray("GROẞ") << true;
    QTest::newRow("a ligature is its letters") << "file" << QByteArray("\xEF\xAC\x81le") << true;
    // The literal is in two pieces because a hex escape takes every hex digit after it, and the
    // "e" of "elvin" would be read as part of \xAA.
    QTest::newRow("the Kelvin sign folds to k") << "kelvin"
                                                << QByteArray(
                                                       "\xE2\x84\xAA"
                                                       "elvin")
                                                << true;
    QTest::newRow("Greek final sigma") << "σ" << QByteArray("ΛΌΓΟΣ") << true;
    QTest::newRow("Greek accents dropped") << "λογος" << QByteArray("ΛΌΓΟΣ") << true;
    QTest::newRow("beyond the first plane") << "𐐨" << QByteArray("\xF0\x90\x90\x80") << true;
    // FF never occurs in UTF-8, C3 lacks its second byte and E2 82 its third. None of them may
    // swallow the valid text beside it.
    QTest::newRow("bytes not UTF-8 around a match")
        << "note" << QByteArray("\xFF\xC3 NOTE \xE2\x82") << true;
    // The stray byte must keep its place in the fold. If it were simply left out, "a" and "b"
    // would become neighbours and match.
    QTest::newRow("no match across a byte that is not UTF-8") << "ab"
                                                              << QByteArray(
                                                                     "a\xFF"
                                                                     "b")
                                                              << false;
    // U+DCFF is what some decoders make of a stray byte FF, so this row keeps the two from being
    // taken for each other.
    QTest::newRow("a lone surrogate finds nothing")
        << QString(QChar(0xDCFF)) << QByteArray("\xFF") << false;
    QTest::newRow("an empty find holds everywhere") << "" << QByteArray("") << true;
}

void FoldedTextTest::finds_folded_text() {
    QFETCH(QString, needle);
    QFETCH(QByteArray, haystack);
    QFETCH(bool, expected);
    QCOMPARE(found(needle, haystack), expected);
}

// Each text serves as haystack and as needle, so pairs that should not match are checked as well
// as those that should.
void FoldedTextTest::agrees_with_whole_string_normalisation() {
    // Composed and decomposed letters, folds to several letters, a fold
    // longer than the tables keep, Hangul, letters beyond the first plane.
    const QStringList texts{"Report",   "REPORT.pdf", "über",        "Ü",
                            "ſtraſſe",  "STRASSE",    "ǅemal",       "Ǆ",
                            "İstanbul", "ı",          "\u212Aelvin", "ΣΊΣΥΦΟΣ",
                            "σίσυφος",  "東京",       "a\u0301",     "Á",
                            "\uFDFA",   "\uFB03",     "한국어",      "\u1100\u1161",
                            "𝐀𝐁𝐂",      "abc",        "𐐀",           "ǈ",
                            "x",        "",           "é",           "Ǻ"};
    for (const QString& text : texts) {
        const QByteArray bytes = text.toUtf8();
        // The fold is compared on its own before any search, so a wrong table entry is reported as
        // a wrong fold and not as a puzzling search result.
        const QString ours = QString::fromStdString(pathwick::folded(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
        if (ours != reference_fold(text)) {
            QFAIL(qPrintable(QStringLiteral("\"%1\" folds to \"%2\", not \"%3\"")
                                 .arg(text, ours, reference_fold(text))));
        }
        for (const QString& needle : texts) {
            const bool expected = reference_fold(text).contains(reference_fold(needle));
            if (found(needle, bytes) != expected) {
                QFAIL(qPrintable(QStringLiteral("\"%1\" in \"%2\": expected %3")
                                     .arg(needle, text, expected ? "found" : "not found")));
            }
        }
    }
}

// One needle narrows another when its fold contains the other's fold: a text holding "item-0" must
// also hold "item". The shared part may lie anywhere, as "te" does in "item", and the relation
// does not hold in reverse.
void FoldedTextTest::a_longer_text_narrows_a_find() {
    QVERIFY(FoldedNeedle("item-0").narrows(FoldedNeedle("item")));
    QVERIFY(FoldedNeedle("ITEM").narrows(FoldedNeedle("te")));
    QVERIFY(FoldedNeedle("über").narrows(FoldedNeedle("Ü")));
    QVERIFY(FoldedNeedle("résumé").narrows(FoldedNeedle("resu")));
    QVERIFY(FoldedNeedle("x").narrows(FoldedNeedle("")));
    QVERIFY(!FoldedNeedle("item").narrows(FoldedNeedle("items")));
    QVERIFY(!FoldedNeedle("ab").narrows(FoldedNeedle("ba")));
}

void FoldedTextTest::ascii_text_is_searched_as_its_fold() {
    // ASCII texts are searched on their own bytes, eight at a time: matches
    // on either side of each eighth byte, at the very start and end, after a
    // partial match, in either case, by a rare byte that is a letter or is
    // not; each must be found exactly where its fold would be.
    const QList<QByteArray> texts{"",
                                  "a",
                                  "ABCDEFGH",
                                  "abcdefgHIJ",
                                  "xxxxxxxQ-1xxxxxxxxxq-1",
                                  "/home/u/Documents/area-07/item-000123.pdf",
                                  "Check the totals before the review (#42)",
                                  "aaaaaaaaaaaaaaaaaaaaaaaab",
                                  "ZZZZZZZZZZZZZZZz",
                                  QByteArrayLiteral("tab\there\0and@[`{")};
    // "@", "[", "`" and "{" stand just outside the ASCII letter ranges. "@" and "`" differ by the
    // same bit as "A" and "a", as do "[" and "{", so folding case by that bit alone would mix them
    // up.
    const QStringList needles{"",      "a",       "A",         "h",      "hi",     "gh",
                              "q-1",   "Q-1",     "item-0001", "item-000123.PDF", "review (#42)",
                              "aab",   "zz",      "zzzzzzzzzzzzzzzzz", "@[`{",  "@",
                              "`",     "é",       "ı",         "ss",     "K",      "\u212A"};
    for (const QByteArray& text : texts) {
        const std::string_view bytes(text.constData(), static_cast<std::size_t>(text.size()));
        // A text must pass this check before found_in_ascii may be asked about it, since that
        // search reads the bytes without decoding them.
        QVERIFY(!pathwick::folds_beyond_ascii(bytes));
        for (const QString& typed : needles) {
            const FoldedNeedle needle(typed);
            if (needle.found_in_ascii(bytes) != needle.found_in(bytes)) {
                QFAIL(qPrintable(QStringLiteral("\"%1\" in \"%2\": found_in_ascii says %3")
                                     .arg(typed, QString::fromLatin1(text))
                                     .arg(needle.found_in_ascii(bytes))));
            }
        }
    }
    // The accented letter starts at the ninth byte, so a check that looked only at the first eight
    // would miss it.
    QVERIFY(pathwick::folds_beyond_ascii("abcdefgh\xC3\xA9"));
    QVERIFY(pathwick::folds_beyond_ascii("\xFF"));
    // What counts is the needle's fold, not its typed form: the Kelvin sign folds to the ASCII
    // "k", while "ı" stays outside ASCII and so can match no ASCII text.
    QVERIFY(FoldedNeedle("\u212Aelvin").found_in_ascii("KELVIN"));
    QVERIFY(!FoldedNeedle("ı").can_match_ascii());
}

QTEST_GUILESS_MAIN(FoldedTextTest)
#include "test_folded_text.moc"
