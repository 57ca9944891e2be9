// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The footer's web link on Windows: clicks on the address and the banner, OpenURL's prefix rule
// and the six arguments of the shell call, watched through the shell layer's seam; and the
// shell layer's own call of the Windows shell, which starts a recording program.
#include "conversion/ansi_code_page.h"
#include "shell_recorder.h"
#include "window/form1.h"
#include "window/shell.h"
#include "window/text_box.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace window {

namespace {

    using testing::ScopedShellRecorder;
    using testing::ShellCall;

    // The shell layer takes byte strings in the Windows code page. Going through the program's own
    // conversion gives the euro sign its byte 0x80, which toLatin1 or toUtf8 would not.
    std::string ansi(const QString &text) { return conversion::toAnsi(text.toStdU16String()); }

} // namespace

// Two kinds of test share this fixture. Those with a ScopedShellRecorder check what the form hands
// to the shell layer; the two that call shell::ShellExecuteA themselves set up no recorder, so
// that the call reaches Windows.
class WebLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickOpensTheAddressOnce_data();
    void clickOpensTheAddressOnce();
    void openUrlPutsHttpInFront_data();
    void openUrlPutsHttpInFront();
    void shellGetsItsSixArgumentsUnderTheWaitCursor();
    void failedShellCallIsReported_data();
    void failedShellCallIsReported();
    void shellStartsTheHandlerWithTheTextsInUtf16();
    void missingFileGivesTheShellsError();
    void handPointerOnLinkAndBannerOnly();

private:
    // Null for an unknown name, and used unchecked by the callers, so the names have to match
    // those in Form1.
    QLabel *label(const char *name) const
    {
        return m_form->findChild<QLabel *>(QString::fromLatin1(name));
    }

    // Built by init and destroyed by cleanup around each data row, so no state passes from one row
    // to the next.
    std::unique_ptr<Form1> m_form;
};

void WebLinkTest::init()
{
    m_form = std::make_unique<Form1>();
    m_form->show();
    // Clicks are sent right after this, so the window must be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// Runs after a failed check too, and takes a message box left open by the test with it.
void WebLinkTest::cleanup() { m_form.reset(); }

void WebLinkTest::clickOpensTheAddressOnce_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("lblURL") << QStringLiteral("lblURL");
    QTest::newRow("Image3") << QStringLiteral("Image3");
}

void WebLinkTest::clickOpensTheAddressOnce()
{
    QFETCH(QString, control);
    // Must exist before the click. The result 42 is above 32, so the form treats the call as a
    // success.
    const ScopedShellRecorder recorder(42);
    QTest::mouseClick(m_form->findChild<QWidget *>(control), Qt::LeftButton);

    QCOMPARE(recorder.calls.size(), 1u);
    // Both rows expect the caption of lblURL, also when the banner is clicked.
    QCOMPARE(recorder.calls.front().file, QStringLiteral("http://") + label("lblURL")->text());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void WebLinkTest::openUrlPutsHttpInFront_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    const auto row = [](const char *name, const QString &address, const QString &opened) {
        QTest::newRow(name) << address << opened;
    };
    const auto prefixed = [](const QString &address) {
        return QStringLiteral("http://") + address;
    };

    row("no-address", {}, QStringLiteral("http://"));
    row("no-scheme", QStringLiteral("bl.example.org"), QStringLiteral("http://bl.example.org"));
    row("http-kept", QStringLiteral("http://bl.example.org/a?b=c#d"),
        QStringLiteral("http://bl.example.org/a?b=c#d"));
    row("only-http", QStringLiteral("http://"), QStringLiteral("http://"));
    row("upper-case-gets-prefix", QStringLiteral("HTTP://bl.example.org"),
        prefixed(QStringLiteral("HTTP://bl.example.org")));
    row("https-gets-prefix", QStringLiteral("https://bl.example.org"),
        prefixed(QStringLiteral("https://bl.example.org")));
    row("mailto-gets-prefix", QStringLiteral("mailto:a@bl.example.org"),
        prefixed(QStringLiteral("mailto:a@bl.example.org")));
    // Six characters, one fewer than the prefix: the comparison has to cope with a text shorter
    // than what it looks for.
    row("shorter-than-seven", QStringLiteral("http:/"), QStringLiteral("http://http:/"));
    // The euro sign is byte 0x80 of Windows-1252, where Latin-1 has a control character.
    row("umlauts-and-euro", QStringLiteral(u"b\u00FCcher.example.org/\u20AC"),
        QStringLiteral(u"http://b\u00FCcher.example.org/\u20AC"));
    // A character that Windows-1252 lacks turns into a question mark, and the call still goes
    // ahead.
    row("outside-code-page", QStringLiteral(u"\u4F8B.example.org"),
        QStringLiteral("http://?.example.org"));
}

void WebLinkTest::openUrlPutsHttpInFront()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    const ScopedShellRecorder recorder(42);
    // Takes UTF-16; the recorded text has been through the code page, which is why the expected
    // values can differ from the input in more than the prefix.
    m_form->OpenURL(0, address.toStdU16String());

    QCOMPARE(recorder.calls.size(), 1u);
    QCOMPARE(recorder.calls.front().file, opened);
}

void WebLinkTest::shellGetsItsSixArgumentsUnderTheWaitCursor()
{
    const ScopedShellRecorder recorder(42);
    QTest::mouseClick(label("lblURL"), Qt::LeftButton);

    QCOMPARE(recorder.calls.size(), 1u);
    const ShellCall &call = recorder.calls.front();
    // Narrowed to 32 bits like the recorded handle, since a window id is pointer-sized.
    QCOMPARE(call.hwnd, static_cast<std::int32_t>(m_form->winId()));
    QCOMPARE(call.operation, QStringLiteral("Open"));
    QCOMPARE(call.file, QStringLiteral("http://") + label("lblURL")->text());
    // Demands an empty string that was really passed; an optional without a value would not be
    // equal.
    QCOMPARE(call.parameters, std::optional(QString()));
    QCOMPARE(call.directory, std::optional(QString()));
    // The value of shell::showMaximized, which the handler test further down finds again in the
    // started program.
    QCOMPARE(call.showCommand, 3);
    // Seen from inside the call; the check after it makes sure the override is removed once the
    // call is over.
    QCOMPARE(call.cursor, std::optional(Qt::WaitCursor));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void WebLinkTest::failedShellCallIsReported_data()
{
    QTest::addColumn<qintptr>("result");
    QTest::addColumn<bool>("reported");
    QTest::newRow("file-not-found") << qintptr { 2 } << true;
    QTest::newRow("no-association") << qintptr { 31 } << true;
    // The highest result that is still a failure; 33 in the last row is the lowest success.
    QTest::newRow("at-the-limit") << qintptr { 32 } << true;
    QTest::newRow("throws") << qintptr { -1 } << true;
    QTest::newRow("started") << qintptr { 33 } << false;
}

void WebLinkTest::failedShellCallIsReported()
{
    QFETCH(qintptr, result);
    QFETCH(bool, reported);
    const ScopedShellRecorder recorder(result);
    // Clicks the banner in all rows, while the message below must name the address from lblURL.
    QTest::mouseClick(label("Image3"), Qt::LeftButton);

    QCOMPARE(recorder.calls.size(), 1u);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Found directly after the click, which works only if the form opens the box without waiting
    // for it to be closed.
    auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QCOMPARE(message != nullptr, reported);
    if (message) {
        QCOMPARE(message->text(),
            QStringLiteral(u"Die Webseite http://%1 konnte nicht ge\u00F6ffnet werden.")
                .arg(label("lblURL")->text()));
        QCOMPARE(message->icon(), QMessageBox::Warning);
        // Closes the modal box, which would otherwise block the click on Command1.
        message->accept();
    }
    auto *command1 = m_form->findChild<QPushButton *>(QStringLiteral("Command1"));
    QTest::mouseClick(command1, Qt::LeftButton);
    QVERIFY(!m_form->findChild<TextBox *>(QStringLiteral("Text2"))->text().isEmpty());
}

void WebLinkTest::shellStartsTheHandlerWithTheTextsInUtf16()
{
    // Characters where Windows-1252 and Latin-1 differ (the euro sign, 0x80) or that need two
    // bytes in UTF-8, in the working directory and in the parameters.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral(u"/Pr\u00FCfung \u20AC-XXXXXX"));
    QVERIFY(dir.isValid());
    // The helper program has to lie in the same directory as the test program.
    const QString recorder = QDir::toNativeSeparators(
        QApplication::applicationDirPath() + QStringLiteral("/shell_call_recorder.exe"));
    // Checked first, so that a helper that was not built shows up as such and not as an error from
    // the shell.
    QVERIFY(QFile::exists(recorder));
    // The converted texts are kept in variables because the call receives bare pointers into them,
    // which must stay valid until it returns.
    const std::string file = ansi(recorder);
    // The quotes hold the first argument together across its space: the program should see two
    // arguments, "Grüße €" and "zwei".
    const std::string parameters = ansi(QStringLiteral(u"\"Gr\u00FC\u00DFe \u20AC\" zwei"));
    const std::string directory = ansi(QDir::toNativeSeparators(dir.path()));

    const std::intptr_t result = shell::ShellExecuteA(
        0, "Open", file.c_str(), parameters.c_str(), directory.c_str(), shell::showMaximized);
    // Results above 32 mean success; on failure the number itself is printed, as it says what went
    // wrong.
    QVERIFY2(result > 32, qPrintable(QString::number(result)));

    // The program writes into its working directory, so finding the file here already shows that
    // the directory, umlaut and euro sign included, arrived intact.
    QFile call(dir.filePath(QStringLiteral("call.txt")));
    // The shell call returns without waiting for the program, so the test polls for the file, for
    // up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(call.exists(), 20000);
    QVERIFY(call.open(QIODevice::ReadOnly));
    const QByteArray bytes = call.readAll();
    // The file holds UTF-16, two bytes to a code unit, hence half the byte count as length.
    const QStringList lines =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2)
            .split(QLatin1Char('\n'));
    // Working directory, show command, then one line per argument. The empty last entry comes from
    // the line break that ends the final line, as split returns the nothing behind it.
    const QStringList expected = { QDir::toNativeSeparators(dir.path()), QStringLiteral("3"),
        QStringLiteral(u"Gr\u00FC\u00DFe \u20AC"), QStringLiteral("zwei"), QString() };
    QCOMPARE(lines, expected);
}

void WebLinkTest::missingFileGivesTheShellsError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name in a newly created, empty directory, so the file cannot exist.
    const std::string missing =
        ansi(QDir::toNativeSeparators(dir.filePath(QStringLiteral("fehlt.exe"))));
    const std::intptr_t result =
        shell::ShellExecuteA(0, "Open", missing.c_str(), "", "", shell::showMaximized);
    // 2 is the Windows code for a file not found. It must come through unchanged, and being below
    // 33 it counts as a failure for the form.
    QCOMPARE(result, std::intptr_t { 2 });
    // The shell layer just returns the code; telling the user is left to the form.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void WebLinkTest::handPointerOnLinkAndBannerOnly()
{
    const QImage hand = QImage(QStringLiteral(":/hand.cur")).convertToFormat(QImage::Format_ARGB32);
    // Guards the comparisons below: a picture that failed to load would have no size.
    QCOMPARE(hand.size(), QSize(32, 32));
    for (const char *name : { "lblURL", "Image3" }) {
        const QCursor cursor = label(name)->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32), hand);
        // Checked separately because the pixels say nothing about the hot spot.
        QCOMPARE(cursor.hotSpot(), QPoint(10, 0));
    }
    // Controls without their own cursor take the form's, so a hand here would show up all over the
    // window.
    QCOMPARE(m_form->cursor().shape(), Qt::ArrowCursor);
    for (QWidget *widget : m_form->findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        if (name == QStringLiteral("lblURL") || name == QStringLiteral("Image3"))
            continue;
        const Qt::CursorShape expected =
            qobject_cast<TextBox *>(widget) ? Qt::IBeamCursor : Qt::ArrowCursor;
        // Names the control in the failure text, as the loop runs over all of the form's child
        // widgets.
        QVERIFY2(widget->cursor().shape() == expected, qPrintable(name));
    }
}

} // namespace window

// Supplies main with a QApplication, which the widgets need; the moc output follows because the
// Q_OBJECT class is defined in this source.
QTEST_MAIN(window::WebLinkTest)
#include "web_link_test_windows.moc"
