// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The program as started from a command line full of Qt's own options: it runs as if it had
// been given none. The checks run inside the program's own event loop, once its window shows.
#include "window/application.h"
#include "window/form1.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QFontInfo>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <vector>

namespace {

// What QtTest itself gets: the test's own arguments without the platform, which the program
// takes from the environment.
std::vector<char *> testArguments;
int testResult = -1;

window::Form1 *shownForm()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<window::Form1 *>(widget); form && form->isVisible())
            return form;
    }
    return nullptr;
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void commandLineChangesNothing();
    void licenceNoticeIsReachable();
    void captionsAreDrawnInTahoma();
};

void ProgramTest::commandLineChangesNothing()
{
    window::Form1 *form = shownForm();
    QVERIFY(form);
    const QString caption = QStringLiteral("UTF-8 Konvertierung von Dateien und Strings");
    QCOMPARE(form->windowTitle(), caption);
    QVERIFY(form->windowHandle());
    QCOMPARE(form->windowHandle()->title(), caption);
    QCOMPARE(form->size(), QSize(456, 390));
    QCOMPARE(QGuiApplication::platformName(), QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM")));
    QVERIFY(QApplication::style()->name().compare(QStringLiteral("windows"), Qt::CaseInsensitive));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(QCoreApplication::arguments().size(), 1);
}

void ProgramTest::licenceNoticeIsReachable()
{
    window::Form1 *form = shownForm();
    QVERIFY(form);
    QCOMPARE(form->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(form->actions().size(), 1);
    QCOMPARE(form->actions().front()->text(), QStringLiteral("Lizenzen…"));
}

// The font the window asks for is the one it gets, wherever the program lies: on Windows from
// the system's fonts, on Linux from fonts-wine.
void ProgramTest::captionsAreDrawnInTahoma()
{
    window::Form1 *form = shownForm();
    QVERIFY(form);
    QCOMPARE(QFontInfo(form->font()).family(), QStringLiteral("Tahoma"));
    for (QWidget *widget : form->findChildren<QWidget *>())
        QVERIFY2(QFontInfo(widget->font()).family() == QStringLiteral("Tahoma"),
            qPrintable(
                widget->objectName() + QStringLiteral(": ") + QFontInfo(widget->font()).family()));
}

static void checkOnceShown()
{
    QTimer::singleShot(0, qApp, [] {
        ProgramTest test;
        testResult =
            QTest::qExec(&test, static_cast<int>(testArguments.size()) - 1, testArguments.data());
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
    });
}
Q_COREAPP_STARTUP_FUNCTION(checkOnceShown)

int main(int argc, char *argv[])
{
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && qstrcmp(argv[i], "-platform") == 0 && i + 1 < argc)
            qputenv("QT_QPA_PLATFORM", argv[++i]);
        else
            testArguments.push_back(argv[i]);
    }
    testArguments.push_back(nullptr);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    static char programName[] = "utf8-konverter";
    static char options[][20] = { "-qwindowtitle", "Hallo", "-style", "windows", "-platform",
        "minimal", "-reverse", "-qwindowgeometry", "100x100+5+5", "-widgetcount" };
    std::vector<char *> commandLine = { programName };
    for (char *option : options)
        commandLine.push_back(option);
    commandLine.push_back(nullptr);
    const int exitCode = window::run(static_cast<int>(commandLine.size()) - 1, commandLine.data());
    return exitCode == 0 ? testResult : exitCode;
}

#include "program_test.moc"
