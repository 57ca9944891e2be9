// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The shell layer's own call on Windows: ShellExecuteW starts a recording program with the
// texts turned from Windows-1252 into UTF-16, in the given working directory and shown
// maximized, and gives the shell's own error for a file that is not there.
#include "conversion/ansi_code_page.h"
#include "window/shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>

namespace {

std::string ansi(const QString &text) { return conversion::toAnsi(text.toStdU16String()); }

} // namespace

class ShellWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void shellStartsTheHandlerWithTheTextsInUtf16();
    void missingFileGivesTheShellsError();
};

void ShellWindowsTest::shellStartsTheHandlerWithTheTextsInUtf16()
{
    // Characters where Windows-1252 and Latin-1 differ (the euro sign, 0x80) or that need two
    // bytes in UTF-8, in the working directory and in the parameters.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral(u"/Pr\u00FCfung \u20AC-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString recorder = QDir::toNativeSeparators(
        QApplication::applicationDirPath() + QStringLiteral("/shell_call_recorder.exe"));
    QVERIFY(QFile::exists(recorder));
    const std::string file = ansi(recorder);
    const std::string parameters = ansi(QStringLiteral(u"\"Gr\u00FC\u00DFe \u20AC\" zwei"));
    const std::string directory = ansi(QDir::toNativeSeparators(dir.path()));

    const std::intptr_t result = window::shell::ShellExecuteA(0, "Open", file.c_str(),
        parameters.c_str(), directory.c_str(), window::shell::showMaximized);
    QVERIFY2(result > 32, qPrintable(QString::number(result)));

    QFile call(dir.filePath(QStringLiteral("call.txt")));
    QTRY_VERIFY_WITH_TIMEOUT(call.exists(), 20000);
    QVERIFY(call.open(QIODevice::ReadOnly));
    const QByteArray bytes = call.readAll();
    const QStringList lines =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2)
            .split(QLatin1Char('\n'));
    const QStringList expected = { QDir::toNativeSeparators(dir.path()), QStringLiteral("3"),
        QStringLiteral(u"Gr\u00FC\u00DFe \u20AC"), QStringLiteral("zwei"), QString() };
    QCOMPARE(lines, expected);
}

void ShellWindowsTest::missingFileGivesTheShellsError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string missing =
        ansi(QDir::toNativeSeparators(dir.filePath(QStringLiteral("fehlt.exe"))));
    const std::intptr_t result = window::shell::ShellExecuteA(
        0, "Open", missing.c_str(), "", "", window::shell::showMaximized);
    QCOMPARE(result, std::intptr_t { 2 });
}

QTEST_MAIN(ShellWindowsTest)
#include "shell_windows_test.moc"
