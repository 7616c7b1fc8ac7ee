// How the note editor answers with one long paragraph in it (a long paste):
// a key typed in its middle until the box has laid out and painted again, and
// opening the editor until it has painted once. Beside each, the floor that
// Qt's text layout sets on the same text:
//   BM_EditorKey/chars:N        the program's note dialog
//   BM_PlainBoxKey/chars:N      a bare QPlainTextEdit, wrapping as the dialog does
//   BM_LayoutFloor/chars:N      one QTextLayout of the paragraph alone: what every
//                               change of a paragraph costs Qt at the least
//   BM_EditorOpen/chars:N       the dialog made, shown and painted
//   BM_PlainBoxOpen/chars:N     the same for the bare box
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextLayout>
#include <QTextOption>
#include <memory>

#include "ui/note_dialog.h"
#include "ui/theme.h"

namespace pathwick::bench {
namespace {

// Words of ordinary length, without a line break: one paragraph.
QString one_paragraph(qsizetype chars) {
    const QString words = QStringLiteral("lorem ipsum dolor sit amet consectetur adipiscing ");
    QString text;
    text.reserve(chars);
    while (text.size() < chars) text += words;
    text.truncate(chars);
    return text;
}

// The box wraps as the dialog's does once its paragraph is long.
std::unique_ptr<QPlainTextEdit> plain_box(const QString& text) {
    auto box = std::make_unique<QPlainTextEdit>(text);
    box->setWordWrapMode(QTextOption::WrapAnywhere);
    box->resize(380, 130);
    return box;
}

void show_and_paint(QWidget& window, QPlainTextEdit& box) {
    window.show();
    box.viewport()->repaint();
    QCoreApplication::processEvents();
}

void type_in_the_middle(benchmark::State& state, QPlainTextEdit& box) {
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(box.document()->characterCount() / 2);
    box.setTextCursor(cursor);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(&box, Qt::Key_X);
        box.viewport()->repaint();
    }
}

void BM_EditorKey(benchmark::State& state) {
    NoteDialog dialog(nullptr, "Edit Note", one_paragraph(state.range(0)), ThemeColours{});
    show_and_paint(dialog, *dialog.text_box());
    type_in_the_middle(state, *dialog.text_box());
}

void BM_PlainBoxKey(benchmark::State& state) {
    const auto box = plain_box(one_paragraph(state.range(0)));
    show_and_paint(*box, *box);
    type_in_the_middle(state, *box);
}

void BM_LayoutFloor(benchmark::State& state) {
    const QString text = one_paragraph(state.range(0));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    for (auto _ : state) {
        QTextLayout layout(text, QApplication::font());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(370);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        benchmark::DoNotOptimize(height);
    }
}

void BM_EditorOpen(benchmark::State& state) {
    const QString text = one_paragraph(state.range(0));
    for (auto _ : state) {
        NoteDialog dialog(nullptr, "Edit Note", text, ThemeColours{});
        show_and_paint(dialog, *dialog.text_box());
    }
}

void BM_PlainBoxOpen(benchmark::State& state) {
    const QString text = one_paragraph(state.range(0));
    for (auto _ : state) {
        const auto box = plain_box(text);
        show_and_paint(*box, *box);
    }
}

// A few iterations each: a key at 10 MB takes seconds.
void sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgName("chars")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    for (const int chars : {1000, 100000, 1000000, 10000000}) bench->Arg(chars);
}

BENCHMARK(BM_EditorKey)->Apply(sizes);
BENCHMARK(BM_PlainBoxKey)->Apply(sizes);
BENCHMARK(BM_LayoutFloor)->Apply(sizes);
BENCHMARK(BM_EditorOpen)->Apply(sizes);
BENCHMARK(BM_PlainBoxOpen)->Apply(sizes);

}  // namespace
}  // namespace pathwick::bench

int main(int argc, char** argv) {
    // Before QApplication: no display, no session bus, no accessibility bridge.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    qputenv("NO_AT_BRIDGE", "1");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
