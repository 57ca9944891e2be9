// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The converter window under load, offscreen unless QT_QPA_PLATFORM says otherwise: from a
// click on a button to the repainted window, the repaint of a full box, one key typed into it
// and the word at the caret that a screen reader asks for, by length of the text, and from
// construction to the first painted window. The boxes are driven through their "text" property
// and through events only, as a user drives them, and read as assistive technology reads them.
#include "window/form1.h"
#include "window/memory.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The kinds of text the box is timed with: German prose with umlauts, the texts of the scripts
// that run from right to left, and a text whose letters carry many combining marks each.
enum class Script { German, Hebrew, Arabic, HeavyMarks };

// A text of the script, length code units long.
QString textOf(Script script, qsizetype length)
{
    QString sentence;
    switch (script) {
    case Script::German:
        sentence = QStringLiteral(u"Die Stra\u00DFe f\u00FChrt \u00FCber die gr\u00FCne "
                                  u"Br\u00FCcke, wo M\u00E4dchen und Jungen am Ufer des "
                                  u"gro\u00DFen Flusses spielen. ");
        break;
    case Script::Hebrew:
        sentence = QStringLiteral(u"\u05D4\u05D3\u05E8\u05DA \u05E2\u05D5\u05D1\u05E8\u05EA "
                                  u"\u05DE\u05E2\u05DC \u05D4\u05D2\u05E9\u05E8 "
                                  u"\u05D4\u05D9\u05E8\u05D5\u05E7, 2024. ");
        break;
    case Script::Arabic:
        sentence = QStringLiteral(u"\u064A\u0645\u0631 \u0627\u0644\u0637\u0631\u064A\u0642 "
                                  u"\u0641\u0648\u0642 \u0627\u0644\u062C\u0633\u0631 "
                                  u"\u0627\u0644\u0623\u062E\u0636\u0631\u060C 2024. ");
        break;
    case Script::HeavyMarks:
        sentence = QStringLiteral(u"a\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308\u0309"
                                  u"\u030A\u030B\u030C\u030D\u030E\u030F\u0310\u0311\u0312"
                                  u"\u0313\u0314\u0315\u0316\u0317\u0318\u0319\u031A\u031B"
                                  u"\u031C\u031D\u031E ");
        break;
    }
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += QStringView(sentence).left(length - text.size());
    return text;
}

struct ShownForm
{
    ShownForm()
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window is not exposed");
        text1 = form.findChild<QWidget *>(QStringLiteral("Text1"));
        text2 = form.findChild<QWidget *>(QStringLiteral("Text2"));
        command1 = form.findChild<QPushButton *>(QStringLiteral("Command1"));
        command2 = form.findChild<QPushButton *>(QStringLiteral("Command2"));
    }

    static QString textOf(const QWidget *box) { return box->property("text").toString(); }
    static void setText(QWidget *box, const QString &text) { box->setProperty("text", text); }

    // Clicks the button and paints every change before it returns.
    void clickAndPaint(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        form.repaint();
    }

    window::Form1 form;
    QWidget *text1 = nullptr;
    QWidget *text2 = nullptr;
    QPushButton *command1 = nullptr;
    QPushButton *command2 = nullptr;
};

void clickCommand1(benchmark::State &state, Script script)
{
    ShownForm shown;
    const QString text = textOf(script, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ShownForm::setText(shown.text2, QString());
        ShownForm::setText(shown.text1, text);
        shown.form.repaint();
        state.ResumeTiming();
        shown.clickAndPaint(shown.command1);
    }
    if (!ShownForm::textOf(shown.text1).isEmpty()
        || ShownForm::textOf(shown.text2).size() <= text.size())
        state.SkipWithError("Command1 did not convert");
}

void clickCommand2(benchmark::State &state, Script script)
{
    ShownForm shown;
    const QString text = textOf(script, state.range(0));
    ShownForm::setText(shown.text1, text);
    shown.clickAndPaint(shown.command1);
    for (auto _ : state) {
        state.PauseTiming();
        ShownForm::setText(shown.text1, QString());
        shown.form.repaint();
        state.ResumeTiming();
        shown.clickAndPaint(shown.command2);
    }
    if (ShownForm::textOf(shown.text1) != text)
        state.SkipWithError("the round trip changed the text");
}

void startUp(benchmark::State &state)
{
    for (auto _ : state) {
        auto form = std::make_unique<window::Form1>();
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            state.SkipWithError("the window is not exposed");
        form->repaint();
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
}

// A repaint of a box that holds the text, as when its cursor blinks.
void repaintText1(benchmark::State &state, Script script)
{
    ShownForm shown;
    ShownForm::setText(shown.text1, textOf(script, state.range(0)));
    shown.form.repaint();
    for (auto _ : state)
        shown.text1->repaint();
}

// One key typed at the end or in the middle of the text, until the box shows it; the key is
// taken back by Backspace outside the timing.
void typeIntoText1(benchmark::State &state, Script script, bool middle)
{
    ShownForm shown;
    const QString text = textOf(script, state.range(0));
    ShownForm::setText(shown.text1, text);
    shown.text1->setFocus();
    QTest::keyClick(shown.text1, Qt::Key_End);
    if (middle)
        shown.text1->setProperty("cursorPosition", text.size() / 2);
    shown.form.repaint();
    for (auto _ : state) {
        QTest::keyClick(shown.text1, Qt::Key_X);
        shown.text1->repaint();
        state.PauseTiming();
        QTest::keyClick(shown.text1, Qt::Key_Backspace);
        shown.form.repaint();
        state.ResumeTiming();
    }
    QTest::keyClick(shown.text1, Qt::Key_X);
    const qsizetype at = middle ? text.size() / 2 : text.size();
    if (ShownForm::textOf(shown.text1) != text.left(at) + QLatin1Char('x') + text.mid(at))
        state.SkipWithError("the key did not arrive where the caret was");
}

void typeAtTheEndOfText1(benchmark::State &state, Script script)
{
    typeIntoText1(state, script, false);
}

void typeInTheMiddleOfText1(benchmark::State &state, Script script)
{
    typeIntoText1(state, script, true);
}

// What a screen reader asks at each move of the caret: the word at the caret, in the middle of
// the text; the caret moves one character between calls, outside the timing.
void wordAtTheCaretOfText1(benchmark::State &state)
{
    ShownForm shown;
    const QString text = textOf(Script::German, state.range(0));
    ShownForm::setText(shown.text1, text);
    QAccessibleTextInterface *accessible =
        QAccessible::queryAccessibleInterface(shown.text1)->textInterface();
    const int middle = static_cast<int>(text.size() / 2);
    int offset = middle;
    QString word;
    for (auto _ : state) {
        int start = 0;
        int end = 0;
        word = accessible->textAtOffset(offset, QAccessible::WordBoundary, &start, &end);
        state.PauseTiming();
        if (start > offset || end < offset)
            state.SkipWithError("the word is not at the offset");
        offset = middle + (offset - middle + 1) % 64;
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(word);
}

void lengths(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000);
    benchmark->Unit(benchmark::kMillisecond);
}

// German under the plain names; the other scripts under their own.
#define WINDOW_BENCHMARKS(name)                                                                    \
    BENCHMARK_CAPTURE(name, , Script::German)->Name(#name)->Apply(lengths);                        \
    BENCHMARK_CAPTURE(name, hebrew, Script::Hebrew)->Apply(lengths);                               \
    BENCHMARK_CAPTURE(name, arabic, Script::Arabic)->Apply(lengths);                               \
    BENCHMARK_CAPTURE(name, heavy_marks, Script::HeavyMarks)->Apply(lengths)

WINDOW_BENCHMARKS(clickCommand1);
WINDOW_BENCHMARKS(clickCommand2);
WINDOW_BENCHMARKS(repaintText1);
WINDOW_BENCHMARKS(typeAtTheEndOfText1);
WINDOW_BENCHMARKS(typeInTheMiddleOfText1);
BENCHMARK(wordAtTheCaretOfText1)->Arg(10'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(startUp)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does at its start.
    window::keepFreedMemoryForTexts();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
