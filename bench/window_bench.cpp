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

// German prose with umlauts, length code units long.
QString germanProse(qsizetype length)
{
    const QString sentence = QStringLiteral(
        u"Die Stra\u00DFe f\u00FChrt \u00FCber die gr\u00FCne Br\u00FCcke, wo M\u00E4dchen "
        u"und Jungen am Ufer des gro\u00DFen Flusses spielen. ");
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += sentence.left(length - text.size());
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

void clickCommand1(benchmark::State &state)
{
    ShownForm shown;
    const QString text = germanProse(state.range(0));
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

void clickCommand2(benchmark::State &state)
{
    ShownForm shown;
    const QString text = germanProse(state.range(0));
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
void repaintText1(benchmark::State &state)
{
    ShownForm shown;
    ShownForm::setText(shown.text1, germanProse(state.range(0)));
    shown.form.repaint();
    for (auto _ : state)
        shown.text1->repaint();
}

// One key typed at the end or in the middle of the text, until the box shows it; the key is
// taken back by Backspace outside the timing.
void typeIntoText1(benchmark::State &state, bool middle)
{
    ShownForm shown;
    const QString text = germanProse(state.range(0));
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

void typeAtTheEndOfText1(benchmark::State &state) { typeIntoText1(state, false); }

void typeInTheMiddleOfText1(benchmark::State &state) { typeIntoText1(state, true); }

// What a screen reader asks at each move of the caret: the word at the caret, in the middle of
// the text; the caret moves one character between calls, outside the timing.
void wordAtTheCaretOfText1(benchmark::State &state)
{
    ShownForm shown;
    const QString text = germanProse(state.range(0));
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

BENCHMARK(clickCommand1)->Apply(lengths);
BENCHMARK(clickCommand2)->Apply(lengths);
BENCHMARK(repaintText1)->Apply(lengths);
BENCHMARK(typeAtTheEndOfText1)->Apply(lengths);
BENCHMARK(typeInTheMiddleOfText1)->Apply(lengths);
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
