// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The converter window under load, offscreen unless QT_QPA_PLATFORM says otherwise: from a
// click on a button to the repainted window and the repaint of a full box, by length of the
// text, and from construction to the first painted window.
#include "window/form1.h"

#include <QApplication>
#include <QLineEdit>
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
        text1 = form.findChild<QLineEdit *>(QStringLiteral("Text1"));
        text2 = form.findChild<QLineEdit *>(QStringLiteral("Text2"));
        command1 = form.findChild<QPushButton *>(QStringLiteral("Command1"));
        command2 = form.findChild<QPushButton *>(QStringLiteral("Command2"));
    }

    // Clicks the button and paints every change before it returns.
    void clickAndPaint(QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        form.repaint();
    }

    window::Form1 form;
    QLineEdit *text1 = nullptr;
    QLineEdit *text2 = nullptr;
    QPushButton *command1 = nullptr;
    QPushButton *command2 = nullptr;
};

void clickCommand1(benchmark::State &state)
{
    ShownForm shown;
    const QString text = germanProse(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        shown.text2->clear();
        shown.text1->setText(text);
        shown.form.repaint();
        state.ResumeTiming();
        shown.clickAndPaint(shown.command1);
    }
    if (!shown.text1->text().isEmpty() || shown.text2->text().size() <= text.size())
        state.SkipWithError("Command1 did not convert");
}

void clickCommand2(benchmark::State &state)
{
    ShownForm shown;
    const QString text = germanProse(state.range(0));
    shown.text1->setText(text);
    shown.clickAndPaint(shown.command1);
    for (auto _ : state) {
        state.PauseTiming();
        shown.text1->clear();
        shown.form.repaint();
        state.ResumeTiming();
        shown.clickAndPaint(shown.command2);
    }
    if (shown.text1->text() != text)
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
    shown.text1->setText(germanProse(state.range(0)));
    shown.form.repaint();
    for (auto _ : state)
        shown.text1->repaint();
}

BENCHMARK(clickCommand1)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(clickCommand2)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(repaintText1)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(startUp)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
