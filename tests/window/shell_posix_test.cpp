// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The shell layer's own call on the desktop: xdg-open, here a recording stand-in first on PATH,
// started directly with the address as its one argument, detached and reaped; what it returns
// when there is no handler, an address that reads as an option, or another operation; and the
// window's message when the click finds no handler.
#include "conversion/ansi_code_page.h"
#include "window/form1.h"
#include "window/shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace {

// Records each call as a file call.* holding the arguments, each ended by a NUL, and ends, once
// no file "hold" is there, with the given status.
constexpr const char *recordingStandIn = R"(#!/bin/sh
record=$(mktemp '%1/.call.XXXXXX') || exit 1
printf '%s\0' "$@" > "$record"
mv "$record" '%1/call.'"${record##*.call.}"
while [ -e '%1/hold' ]; do sleep 0.02; done
exit %2
)";

std::string ansi(const QString &text) { return conversion::toAnsi(text.toStdU16String()); }

} // namespace

class ShellPosixTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickStartsTheHandlerOnceAndLeavesNoChild();
    void addressReachesTheHandlerAsItsOneArgument_data();
    void addressReachesTheHandlerAsItsOneArgument();
    void operations_data();
    void operations();
    void missingHandlerIsReported();
    void failureOfTheOpenerIsReported_data();
    void failureOfTheOpenerIsReported();
    void failureAfterTheWindowIsGoneIsDropped();

private:
    void writeStandIn(int exitStatus) const;
    // Keeps the stand-in running until hold is removed.
    static void holdStandIn(QFile &hold);
    // The arguments of each call of the stand-in so far.
    QList<QStringList> standInCalls() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_path;
    QString m_currentDir;
};

void ShellPosixTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeStandIn(0);
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_dir->path()) + ':' + m_path);
    m_currentDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

void ShellPosixTest::cleanup()
{
    QDir::setCurrent(m_currentDir);
    qputenv("PATH", m_path);
    m_dir.reset();
}

void ShellPosixTest::writeStandIn(int exitStatus) const
{
    QFile script(m_dir->filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QString::fromLatin1(recordingStandIn).arg(m_dir->path()).arg(exitStatus).toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void ShellPosixTest::holdStandIn(QFile &hold)
{
    QVERIFY(hold.open(QIODevice::WriteOnly));
    hold.close();
}

QList<QStringList> ShellPosixTest::standInCalls() const
{
    QList<QStringList> calls;
    const QDir dir(m_dir->path());
    for (const QString &name : dir.entryList({ QStringLiteral("call.*") }, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        const QByteArray bytes = file.readAll();
        for (const QByteArray &argument : bytes.chopped(bytes.endsWith('\0') ? 1 : 0).split('\0'))
            arguments << QString::fromUtf8(argument);
        calls << arguments;
    }
    return calls;
}

void ShellPosixTest::clickStartsTheHandlerOnceAndLeavesNoChild()
{
    window::Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *link = form.findChild<QLabel *>(QStringLiteral("lblURL"));
    QTest::mouseClick(link, Qt::LeftButton);

    QTRY_COMPARE(standInCalls().size(), 1);
    QCOMPARE(standInCalls().value(0), QStringList { QStringLiteral("http://") + link->text() });
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The handler is detached and its parent reaped: no child of ours is left, not even a zombie.
    errno = 0;
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
    QTest::qWait(200);
    QCOMPARE(standInCalls().size(), 1);
}

void ShellPosixTest::addressReachesTheHandlerAsItsOneArgument_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << QStringLiteral("http://bl.example.org/a?b=c#d");
    // Windows-1252 in, UTF-8 out, the euro sign (0x80) included.
    QTest::newRow("umlauts-and-euro")
        << QStringLiteral(u"http://b\u00FCcher.example.org/stra\u00DFe/\u20AC");
    QTest::newRow("shell-metacharacters")
        << QStringLiteral("http://a b\"c'd;touch PWNED;$(touch PWNED)`touch PWNED`|&<>*\\ ~");
    QTest::newRow("dash-inside") << QStringLiteral("bl-example.org");
}

void ShellPosixTest::addressReachesTheHandlerAsItsOneArgument()
{
    QFETCH(QString, address);
    const std::string file = ansi(address);
    const std::intptr_t result =
        window::shell::ShellExecuteA(0, "Open", file.c_str(), "", "", window::shell::showMaximized);
    QVERIFY(result > 32);
    QTRY_COMPARE(standInCalls().size(), 1);
    QCOMPARE(standInCalls().value(0), QStringList { address });
    // Nothing but the stand-in ran.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("PWNED"))));
}

void ShellPosixTest::operations_data()
{
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<bool>("nullOperation");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("nullFile");
    QTest::addColumn<qintptr>("result"); // 0: started, a value above 32
    const QByteArray address("bl.example.org");

    QTest::newRow("open") << QByteArray("Open") << false << address << false << qintptr { 0 };
    QTest::newRow("open-in-capitals")
        << QByteArray("OPEN") << false << address << false << qintptr { 0 };
    QTest::newRow("null-opens") << QByteArray() << true << address << false << qintptr { 0 };
    QTest::newRow("print") << QByteArray("print") << false << address << false << qintptr { 31 };
    QTest::newRow("null-file") << QByteArray("Open") << false << QByteArray() << true
                               << qintptr { 2 };
    // xdg-open would read these as its options.
    QTest::newRow("long-option") << QByteArray("Open") << false << QByteArray("--help") << false
                                 << qintptr { 13 };
    QTest::newRow("short-option") << QByteArray("Open") << false << QByteArray("-x") << false
                                  << qintptr { 13 };
    QTest::newRow("dash-alone") << QByteArray("Open") << false << QByteArray("-") << false
                                << qintptr { 13 };
}

void ShellPosixTest::operations()
{
    QFETCH(QByteArray, operation);
    QFETCH(bool, nullOperation);
    QFETCH(QByteArray, file);
    QFETCH(bool, nullFile);
    QFETCH(qintptr, result);
    const std::intptr_t returned =
        window::shell::ShellExecuteA(0, nullOperation ? nullptr : operation.constData(),
            nullFile ? nullptr : file.constData(), "", "", window::shell::showMaximized);
    if (result == 0) {
        QVERIFY(returned > 32);
        QTRY_COMPARE(standInCalls().size(), 1);
        return;
    }
    QCOMPARE(returned, std::intptr_t { result });
    QTest::qWait(200);
    QVERIFY(standInCalls().isEmpty());
}

void ShellPosixTest::missingHandlerIsReported()
{
    window::Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    QCOMPARE(
        window::shell::ShellExecuteA(0, "Open", "bl.example.org", "", "", 3), std::intptr_t { 2 });
    auto *link = form.findChild<QLabel *>(QStringLiteral("lblURL"));
    QTest::mouseClick(link, Qt::LeftButton);
    qputenv("PATH", QFile::encodeName(m_dir->path()) + ':' + m_path);

    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY(message);
    QCOMPARE(message->text(),
        QStringLiteral(u"Die Webseite http://%1 konnte nicht ge\u00F6ffnet werden.")
            .arg(link->text()));
    message->accept();
}

void ShellPosixTest::failureOfTheOpenerIsReported_data()
{
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<bool>("reported");
    QTest::newRow("opened") << 0 << false;
    QTest::newRow("wrong-arguments") << 1 << true;
    QTest::newRow("no-method-available") << 3 << true;
    QTest::newRow("action-failed") << 4 << true;
}

void ShellPosixTest::failureOfTheOpenerIsReported()
{
    // xdg-open ends once the desktop's handler has started, with 3 where it found none. The
    // window works on while it runs: here it runs until the test lets it end.
    QFETCH(int, exitStatus);
    QFETCH(bool, reported);
    writeStandIn(exitStatus);
    QFile hold(m_dir->filePath(QStringLiteral("hold")));
    holdStandIn(hold);
    window::Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *link = form.findChild<QLabel *>(QStringLiteral("lblURL"));
    QTest::mouseClick(link, Qt::LeftButton);
    QTRY_COMPARE(standInCalls().size(), 1);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QTest::qWait(100);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(hold.remove());
    if (reported) {
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QCOMPARE(message->text(),
            QStringLiteral(u"Die Webseite http://%1 konnte nicht ge\u00F6ffnet werden.")
                .arg(link->text()));
        message->accept();
    } else {
        QTest::qWait(300);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
}

void ShellPosixTest::failureAfterTheWindowIsGoneIsDropped()
{
    // The window closes while the opener runs; its failure then finds nothing to tell.
    writeStandIn(3);
    QFile hold(m_dir->filePath(QStringLiteral("hold")));
    holdStandIn(hold);
    {
        window::Form1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.findChild<QLabel *>(QStringLiteral("lblURL")), Qt::LeftButton);
        QTRY_COMPARE(standInCalls().size(), 1);
    }
    QVERIFY(hold.remove());
    QTest::qWait(300);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

QTEST_MAIN(ShellPosixTest)
#include "shell_posix_test.moc"
