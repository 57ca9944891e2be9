// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The window when memory runs out: a child process runs the window under a limit of its address
// space and clicks a button, pastes or types a text of millions of characters, or converts
// back and forth for a long time. The boxes keep their texts or hold the complete result, the
// window paints, the user reads why anything was refused, and the window works on once memory
// is back. The boxes are read and written through their "text" property.
#include "conversion/utf8_conversion.h"
#include "window/form1.h"
#include "window/memory.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr char clickOption[] = "--click-under-limit";
constexpr char inputOption[] = "--input-under-limit";
constexpr char roundTripsOption[] = "--round-trips-under-limit";
// Address space that the child may take beyond what it holds before the click: enough for a
// conversion of 100,000 characters, far too little for one of millions.
constexpr int headroomMiB = 128;
const QString tooLarge =
    QStringLiteral(u"Der Text ist zu gro\u00DF f\u00FCr den verf\u00FCgbaren Speicher.");

std::size_t statusField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

std::size_t addressSpaceInUse() { return statusField("VmSize"); }

bool limitAddressSpace(rlim_t bytes)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// A limit given as "+N" lies N MiB above what the child holds; "N" is N MiB in all.
rlim_t limitFrom(const QByteArray &argument)
{
    if (argument.startsWith('+'))
        return addressSpaceInUse() + (argument.mid(1).toULongLong() << 20);
    return argument.toULongLong() << 20;
}

const char *describe(const QString &shown, const QString &before, const QString &result)
{
    if (shown == before)
        return "before";
    return shown == result ? "result" : "other";
}

struct ShownForm
{
    ShownForm()
    {
        form.show();
        exposed = QTest::qWaitForWindowExposed(&form);
        text1 = form.findChild<QWidget *>(QStringLiteral("Text1"));
        text2 = form.findChild<QWidget *>(QStringLiteral("Text2"));
    }

    static QString textOf(const QWidget *box) { return box->property("text").toString(); }
    static void setText(QWidget *box, const QString &text) { box->setProperty("text", text); }
    QString message() const
    {
        auto *box = form.findChild<QMessageBox *>();
        return box ? box->text() : QString();
    }
    // Paints the whole window into an image, as the screen would show it.
    bool paints()
    {
        form.repaint();
        return !form.grab().toImage().isNull();
    }

    window::Form1 form;
    bool exposed = false;
    QWidget *text1 = nullptr;
    QWidget *text2 = nullptr;
};

// Prints what the boxes hold after the click ("before", "result" or "other" for each box), the
// message shown, and what they hold after one more click with the limit lifted.
int clickUnderLimit(int argc, char *argv[])
{
    const QString button = QString::fromLatin1(argv[2]);
    const qsizetype length = QByteArray(argv[3]).toLongLong();
    const QByteArray limit = QByteArray("+") + argv[4];

    QApplication application(argc, argv);
    ShownForm shown;
    if (!shown.exposed)
        return 3;

    // Each a-umlaut takes two bytes in UTF-8: the form is twice as long as the text.
    const QString text(length, QChar(0x00E4));
    const QString form8 = QString::fromStdU16String(conversion::UTF8_Encode(text.toStdU16String()));
    QString result1;
    QString result2;
    if (button == QStringLiteral("Command1")) {
        ShownForm::setText(shown.text1, text);
        result2 = form8;
    } else {
        ShownForm::setText(shown.text1, QStringLiteral("vorher"));
        ShownForm::setText(shown.text2, form8);
        result1 = text;
        result2 = form8;
    }
    const QString before1 = ShownForm::textOf(shown.text1);
    const QString before2 = ShownForm::textOf(shown.text2);
    QApplication::processEvents();

    auto *push = shown.form.findChild<QPushButton *>(button);
    if (!limitAddressSpace(limitFrom(limit)))
        return 4;
    QTest::mouseClick(push, Qt::LeftButton);
    QApplication::processEvents();
    const auto printBoxes = [&] {
        std::printf("%s %s\n", describe(ShownForm::textOf(shown.text1), before1, result1),
            describe(ShownForm::textOf(shown.text2), before2, result2));
    };
    printBoxes();
    std::printf("%s\n", shown.message().toUtf8().constData());
    std::fflush(stdout);

    limitAddressSpace(RLIM_INFINITY);
    if (auto *message = shown.form.findChild<QMessageBox *>()) {
        message->accept();
        QTest::mouseClick(push, Qt::LeftButton);
    }
    printBoxes();
    return 0;
}

// Pastes or types (as an input method commits it) a text of the given length at the end of
// Text1 under the limit. Prints what the boxes hold ("before", "result" or "other"), the
// message shown and whether the window still paints; then, with the limit lifted, whether a
// key typed into Text1 arrives.
int inputUnderLimit(int argc, char *argv[])
{
    const QString how = QString::fromLatin1(argv[2]);
    const qsizetype length = QByteArray(argv[3]).toLongLong();
    const QByteArray limit = argv[4];

    QApplication application(argc, argv);
    ShownForm shown;
    if (!shown.exposed)
        return 3;
    ShownForm::setText(shown.text2, QStringLiteral("vorher"));
    const QString before1 = ShownForm::textOf(shown.text1);
    const QString before2 = ShownForm::textOf(shown.text2);
    shown.text1->setFocus();
    QTest::keyClick(shown.text1, Qt::Key_End);

    QString text(length, QChar(0x00E4));
    text[0] = QLatin1Char('[');
    text[length - 1] = QLatin1Char(']');
    QInputMethodEvent commit;
    if (how == QStringLiteral("paste"))
        QGuiApplication::clipboard()->setText(text);
    else
        commit.setCommitString(text);
    const QString result1 = before1 + text;
    text.clear();
    QApplication::processEvents();

    if (!limitAddressSpace(limitFrom(limit)))
        return 4;
    if (how == QStringLiteral("paste"))
        QTest::keyClick(shown.text1, Qt::Key_V, Qt::ControlModifier);
    else
        QApplication::sendEvent(shown.text1, &commit);
    QApplication::processEvents();
    const bool painted = shown.paints();
    std::printf("%s %s\n", describe(ShownForm::textOf(shown.text1), before1, result1),
        describe(ShownForm::textOf(shown.text2), before2, QString()));
    std::printf("%s\n%s\n", shown.message().toUtf8().constData(), painted ? "painted" : "blank");
    std::fflush(stdout);

    limitAddressSpace(RLIM_INFINITY);
    if (auto *message = shown.form.findChild<QMessageBox *>())
        message->accept();
    const QString shownBefore = ShownForm::textOf(shown.text1);
    shown.text1->setFocus();
    QTest::keyClick(shown.text1, Qt::Key_End);
    QTest::keyClick(shown.text1, Qt::Key_X);
    const bool typed = ShownForm::textOf(shown.text1) == shownBefore + QLatin1Char('x');
    std::printf("%s\n", typed && shown.paints() ? "typed" : "lost");
    return 0;
}

// Converts the text with Command2, then back with Command1, again and again under the limit.
// Prints how many round trips gave the exact texts without a message, and whether the resident
// memory grew by more than the given number of MiB over all of them.
int roundTripsUnderLimit(int argc, char *argv[])
{
    const int count = QByteArray(argv[2]).toInt();
    const qsizetype length = QByteArray(argv[3]).toLongLong();
    const QByteArray limit = QByteArray("+") + argv[4];
    const std::size_t allowedGrowth = QByteArray(argv[5]).toULongLong() << 20;

    QApplication application(argc, argv);
    ShownForm shown;
    if (!shown.exposed)
        return 3;
    const QString sentence = QStringLiteral(
        u"Die Stra\u00DFe f\u00FChrt \u00FCber die gr\u00FCne Br\u00FCcke zum gro\u00DFen Fluss. ");
    QString text;
    while (text.size() < length)
        text += sentence.left(length - text.size());
    const QString form8 = QString::fromStdU16String(conversion::UTF8_Encode(text.toStdU16String()));
    ShownForm::setText(shown.text1, QString());
    ShownForm::setText(shown.text2, form8);
    auto *command1 = shown.form.findChild<QPushButton *>(QStringLiteral("Command1"));
    auto *command2 = shown.form.findChild<QPushButton *>(QStringLiteral("Command2"));
    // One round trip first, so that what every conversion needs once is already there.
    QTest::mouseClick(command2, Qt::LeftButton);
    QTest::mouseClick(command1, Qt::LeftButton);
    QApplication::processEvents();
    const std::size_t residentBefore = statusField("VmRSS");

    if (!limitAddressSpace(limitFrom(limit)))
        return 4;
    int exact = 0;
    for (int round = 0; round < count; ++round) {
        QTest::mouseClick(command2, Qt::LeftButton);
        const bool decoded = ShownForm::textOf(shown.text1) == text;
        QTest::mouseClick(command1, Qt::LeftButton);
        const bool encoded = ShownForm::textOf(shown.text2) == form8
            && ShownForm::textOf(shown.text1).isEmpty() && shown.message().isEmpty();
        if (!decoded || !encoded)
            break;
        ++exact;
    }
    const std::size_t residentAfter = statusField("VmRSS");
    std::printf("%d round trips\n%s\n", exact,
        residentAfter <= residentBefore + allowedGrowth ? "within the bound" : "beyond the bound");
    std::fprintf(stderr, "resident memory %zu MiB before, %zu MiB after\n", residentBefore >> 20,
        residentAfter >> 20);
    return 0;
}

QString runChild(const QStringList &arguments, bool *ok)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    *ok = child.waitForFinished(300'000) && child.exitStatus() == QProcess::NormalExit
        && child.exitCode() == 0;
    return QString::fromUtf8(child.readAllStandardOutput());
}

} // namespace

class MemoryLimitTest : public QObject
{
    Q_OBJECT

private slots:
    void clickThatDoesNotFitChangesNothing_data();
    void clickThatDoesNotFitChangesNothing();
    void inputThatDoesNotFitChangesNothing_data();
    void inputThatDoesNotFitChangesNothing();
    void roundTripsStayWithinTheUndoBound();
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

    bool ok = false;
    const QString output = runChild({ QString::fromLatin1(clickOption), button,
                                        QString::number(length), QString::number(headroomMiB) },
        &ok);
    QVERIFY(ok);
    const QString message = fits ? QString() : tooLarge;
    QCOMPARE(output,
        boxes + QLatin1Char('\n') + message + QLatin1Char('\n') + boxesThen + QLatin1Char('\n'));
}

void MemoryLimitTest::inputThatDoesNotFitChangesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("limit");
    // Whether the text must be refused, must fit, or may do either as long as it does so whole.
    QTest::addColumn<QString>("outcome");
    const QString refused = QStringLiteral("refused");
    const QString fits = QStringLiteral("fits");
    const QString either = QStringLiteral("either");

    for (const char *how : { "paste", "input" }) {
        const QString kind = QString::fromLatin1(how);
        QTest::addRow("%s-32-MiB-above", how) << kind << QStringLiteral("+32") << refused;
        for (const char *limit : { "600", "1000", "1500", "2000" })
            QTest::addRow("%s-%s-MiB", how, limit) << kind << QString::fromLatin1(limit) << either;
        QTest::addRow("%s-no-limit", how) << kind << QStringLiteral("+1000000") << fits;
    }
}

void MemoryLimitTest::inputThatDoesNotFitChangesNothing()
{
    QFETCH(QString, how);
    QFETCH(QString, limit);
    QFETCH(QString, outcome);

    bool ok = false;
    const QString output = runChild(
        { QString::fromLatin1(inputOption), how, QString::number(20'000'000), limit }, &ok);
    QVERIFY2(ok, qPrintable(output));
    const QString refused =
        QStringLiteral("before before\n") + tooLarge + QStringLiteral("\npainted\ntyped\n");
    const QString taken = QStringLiteral("result before\n\npainted\ntyped\n");
    if (outcome == QStringLiteral("refused"))
        QCOMPARE(output, refused);
    else if (outcome == QStringLiteral("fits"))
        QCOMPARE(output, taken);
    else
        QVERIFY2(output == refused || output == taken, qPrintable(output));
}

void MemoryLimitTest::roundTripsStayWithinTheUndoBound()
{
    // 300 round trips of 40,000 characters, under a limit far below what an unbounded history
    // of them takes; the history of both boxes keeps at most 16 MiB.
    bool ok = false;
    const QString output =
        runChild({ QString::fromLatin1(roundTripsOption), QStringLiteral("300"),
                     QStringLiteral("40000"), QStringLiteral("160"), QStringLiteral("48") },
            &ok);
    QVERIFY(ok);
    QCOMPARE(output, QStringLiteral("300 round trips\nwithin the bound\n"));
}

int main(int argc, char *argv[])
{
    // The children run with the allocator set as the program sets it.
    window::keepFreedMemoryForTexts();
    if (argc == 5 && qstrcmp(argv[1], clickOption) == 0)
        return clickUnderLimit(argc, argv);
    if (argc == 5 && qstrcmp(argv[1], inputOption) == 0)
        return inputUnderLimit(argc, argv);
    if (argc == 6 && qstrcmp(argv[1], roundTripsOption) == 0)
        return roundTripsUnderLimit(argc, argv);
    QCoreApplication application(argc, argv);
    MemoryLimitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "memory_limit_test.moc"
