// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// A click on a button when memory runs out: a child process runs the window under a limit of
// its address space just above what it holds, with a long text in a box, and clicks. The
// boxes keep their texts or hold the complete result, the user reads why, and the window
// works on once memory is back.
#include "conversion/utf8_conversion.h"
#include "window/form1.h"
#include "window/text_box.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr char childOption[] = "--click-under-limit";
// Address space that the child may take beyond what it holds before the click: enough for a
// conversion of 100,000 characters, far too little for one of millions.
constexpr int headroomMiB = 128;

std::size_t addressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

bool limitAddressSpace(rlim_t bytes)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

const char *describe(const QString &shown, const QString &before, const QString &result)
{
    if (shown == before)
        return "before";
    return shown == result ? "result" : "other";
}

// The child: prints what the boxes hold after the click ("before", "result" or "other" for each
// box), the message shown, and what they hold after one more click with the limit lifted.
int clickUnderLimit(int argc, char *argv[])
{
    const QString button = QString::fromLatin1(argv[2]);
    const qsizetype length = QByteArray(argv[3]).toLongLong();
    const rlim_t headroom = QByteArray(argv[4]).toULongLong() << 20;

    QApplication application(argc, argv);
    window::Form1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 3;
    auto *text1 = form.findChild<window::TextBox *>(QStringLiteral("Text1"));
    auto *text2 = form.findChild<window::TextBox *>(QStringLiteral("Text2"));

    // Each a-umlaut takes two bytes in UTF-8: the form is twice as long as the text.
    const QString text(length, QChar(0x00E4));
    const QString form8 = QString::fromStdU16String(conversion::UTF8_Encode(text.toStdU16String()));
    QString result1;
    QString result2;
    if (button == QStringLiteral("Command1")) {
        text1->setText(text);
        result2 = form8;
    } else {
        text1->setText(QStringLiteral("vorher"));
        text2->setText(form8);
        result1 = text;
        result2 = form8;
    }
    const QString before1 = text1->text();
    const QString before2 = text2->text();
    QApplication::processEvents();

    auto *push = form.findChild<QPushButton *>(button);
    if (!limitAddressSpace(addressSpaceInUse() + headroom))
        return 4;
    QTest::mouseClick(push, Qt::LeftButton);
    QApplication::processEvents();
    const auto printBoxes = [&] {
        std::printf("%s %s\n", describe(text1->text(), before1, result1),
            describe(text2->text(), before2, result2));
    };
    printBoxes();
    auto *message = form.findChild<QMessageBox *>();
    std::printf("%s\n", message ? message->text().toUtf8().constData() : "");
    std::fflush(stdout);

    limitAddressSpace(RLIM_INFINITY);
    if (message) {
        message->accept();
        QTest::mouseClick(push, Qt::LeftButton);
    }
    printBoxes();
    return 0;
}

} // namespace

class MemoryLimitTest : public QObject
{
    Q_OBJECT

private slots:
    void clickThatDoesNotFitChangesNothing_data();
    void clickThatDoesNotFitChangesNothing();
};

void MemoryLimitTest::clickThatDoesNotFitChangesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("fits");
    // What the boxes hold after the click and after the click with the limit lifted.
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QString>("boxesThen");
    const QString command1 = QStringLiteral("Command1");
    const QString command2 = QStringLiteral("Command2");
    const QString kept = QStringLiteral("before before");
    const QString converted1 = QStringLiteral("result result");
    const QString converted2 = QStringLiteral("result before");

    QTest::newRow("Command1-too-large")
        << command1 << qsizetype { 10'000'000 } << false << kept << converted1;
    QTest::newRow("Command2-too-large")
        << command2 << qsizetype { 5'000'000 } << false << kept << converted2;
    QTest::newRow("Command1-fits")
        << command1 << qsizetype { 100'000 } << true << converted1 << converted1;
    QTest::newRow("Command2-fits")
        << command2 << qsizetype { 100'000 } << true << converted2 << converted2;
}

void MemoryLimitTest::clickThatDoesNotFitChangesNothing()
{
    QFETCH(QString, button);
    QFETCH(qsizetype, length);
    QFETCH(bool, fits);
    QFETCH(QString, boxes);
    QFETCH(QString, boxesThen);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
        { QString::fromLatin1(childOption), button, QString::number(length),
            QString::number(headroomMiB) });
    QVERIFY(child.waitForFinished(120'000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    const QString message = fits
        ? QString()
        : QStringLiteral(u"Der Text ist zu gro\u00DF f\u00FCr den verf\u00FCgbaren Speicher.");
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
        boxes + QLatin1Char('\n') + message + QLatin1Char('\n') + boxesThen + QLatin1Char('\n'));
}

int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], childOption) == 0)
        return clickUnderLimit(argc, argv);
    QCoreApplication application(argc, argv);
    MemoryLimitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "memory_limit_test.moc"
