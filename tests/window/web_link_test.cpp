// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The footer's web link, on every platform: clicks on the address and the banner, OpenURL's
// prefix rule, the six arguments of the shell call under the wait cursor, the message when the
// shell reports a failure, and the link's pointer and accessibility, watched through a
// recording stand-in behind the shell layer. The shell layer's own call of the system has a
// test per platform: shell_posix_test.cpp and shell_windows_test.cpp.
#include "shell_recorder.h"
#include "window/form1.h"
#include "window/shell.h"
#include "window/text_box.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

namespace window {

namespace {

    using testing::ScopedShellRecorder;
    using testing::ShellCall;

    QString openedAddress(const QString &caption) { return QStringLiteral("http://") + caption; }

} // namespace

// Qt Test runs init before and cleanup after every data row, so a row never sees a window that an
// earlier row has clicked in. The tests that click set up their recorder first and then read its
// list of calls; the form itself is not told about the recorder.
class WebLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clickOpensTheAddressOnce_data();
    void clickOpensTheAddressOnce();
    void doubleClickOpensTheAddressOnce_data();
    void doubleClickOpensTheAddressOnce();
    void openUrlPutsHttpInFront_data();
    void openUrlPutsHttpInFront();
    void shellGetsItsSixArgumentsUnderTheWaitCursor();
    void failedShellCallIsReported_data();
    void failedShellCallIsReported();
    void handPointerOnLinkAndBannerOnly();
    void linkAndBannerAreLinksWithoutFocus_data();
    void linkAndBannerAreLinksWithoutFocus();

private:
    // Gives null when the form has no QLabel of that name. The callers use the result unchecked,
    // so the names must match the object names in Form1.
    QLabel *label(const char *name) const
    {
        return m_form->findChild<QLabel *>(QString::fromLatin1(name));
    }

    // Owned here and replaced for each data row; it is null outside init and cleanup.
    std::unique_ptr<Form1> m_form;
};

void WebLinkTest::init()
{
    m_form = std::make_unique<Form1>();
    m_form->show();
    // The clicks need a window that is really on screen, and the double click also needs its
    // window handle. If the wait fails, the test function is not run.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

// Done here rather than at the end of a test because a failed QCOMPARE leaves the test function at
// once. A message box still open goes with the form, its parent.
void WebLinkTest::cleanup() { m_form.reset(); }

// These two rows also serve the double click and the accessibility test, so a further link control
// added here is covered there as well.
void WebLinkTest::clickOpensTheAddressOnce_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("lblURL") << QStringLiteral("lblURL");
    QTest::newRow("Image3") << QStringLiteral("Image3");
}

void WebLinkTest::clickOpensTheAddressOnce()
{
    QFETCH(QString, control);
    // 42 lies above the limit of 32 and counts as a successful start, so no message box gets in
    // the way of the checks.
    const ScopedShellRecorder recorder(42);
    QTest::mouseClick(m_form->findChild<QWidget *>(control), Qt::LeftButton);

    QCOMPARE(recorder.calls.size(), 1u);
    QCOMPARE(recorder.calls.front().file, openedAddress(label("lblURL")->text()));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void WebLinkTest::doubleClickOpensTheAddressOnce_data() { clickOpensTheAddressOnce_data(); }

void WebLinkTest::doubleClickOpensTheAddressOnce()
{
    QFETCH(QString, control);
    const ScopedShellRecorder recorder(42);
    // The click goes to the window, so the point (5, 5) inside the control has to be translated
    // into the form's coordinates.
    auto *widget = m_form->findChild<QWidget *>(control);
    // Through the window, as the desktop delivers it: press, release, press, release.
    QTest::mouseDClick(
        m_form->windowHandle(), Qt::LeftButton, {}, widget->mapTo(m_form.get(), QPoint(5, 5)));
    // The second press of the pair must not open the address again.
    QCOMPARE(recorder.calls.size(), 1u);
    // A later single click has to work again, which takes the count from 1 to 2; ignoring the
    // second press must not leave the control dead.
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(recorder.calls.size(), 2u);
}

void WebLinkTest::openUrlPutsHttpInFront_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    const auto row = [](const char *name, const QString &address, const QString &opened) {
        QTest::newRow(name) << address << opened;
    };

    // An empty address is not refused: the shell is still called, with the bare prefix.
    row("no-address", {}, QStringLiteral("http://"));
    row("no-scheme", QStringLiteral("bl.example.org"), QStringLiteral("http://bl.example.org"));
    row("http-kept", QStringLiteral("http://bl.example.org/a?b=c#d"),
        QStringLiteral("http://bl.example.org/a?b=c#d"));
    // Exactly the seven characters of the prefix, the shortest address that is kept; "http:/"
    // below is one short and gets the prefix.
    row("only-http", QStringLiteral("http://"), QStringLiteral("http://"));
    for (const char *address : { "HTTP://bl.example.org", "https://bl.example.org",
             "ftp://bl.example.org", "mailto:a@bl.example.org", "http:/", "ab" }) {
        const QString text = QString::fromLatin1(address);
        QTest::addRow("prefixed-%s", address) << text << openedAddress(text);
    }
    // The euro sign is byte 0x80 of Windows-1252, where Latin-1 has a control character.
    row("umlauts-and-euro", QStringLiteral(u"b\u00FCcher.example.org/stra\u00DFe/\u20AC"),
        QStringLiteral(u"http://b\u00FCcher.example.org/stra\u00DFe/\u20AC"));
    // The shell takes the address in Windows-1252, which has no such character.
    row("outside-code-page", QStringLiteral(u"\u4F8B.example.org"),
        QStringLiteral("http://?.example.org"));
    // Quotes, semicolons, backquotes and the rest must arrive unchanged, with no escaping added;
    // the prefix is the one difference.
    row("shell-metacharacters",
        QStringLiteral("a b\"c'd;touch PWNED;$(touch PWNED)`touch PWNED`|&<>*\\ ~"),
        QStringLiteral("http://a b\"c'd;touch PWNED;$(touch PWNED)`touch PWNED`|&<>*\\ ~"));
}

void WebLinkTest::openUrlPutsHttpInFront()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    const ScopedShellRecorder recorder(42);
    // Called directly, because a click can only send the label's caption.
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
    // A window id is as wide as a pointer, while the recorded handle has 32 bits, so the id is cut
    // down the same way before comparing.
    QCOMPARE(call.hwnd, static_cast<std::int32_t>(m_form->winId()));
    QCOMPARE(call.operation, QStringLiteral("Open"));
    QCOMPARE(call.file, openedAddress(label("lblURL")->text()));
    // An optional that holds an empty string is not equal to one without a value: parameters and
    // directory must be passed as empty text, not left out.
    QCOMPARE(call.parameters, std::optional(QString()));
    QCOMPARE(call.directory, std::optional(QString()));
    QCOMPARE(call.showCommand, 3);
    // The recorder noted this cursor during the call. Together with the next check it shows that
    // the wait cursor is set before the call and taken back afterwards.
    QCOMPARE(call.cursor, std::optional(Qt::WaitCursor));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

// The limit lies between 32 and 33: results up to 32 are failures and must be reported, 33 is the
// first success. The banner row shows that both controls share the report.
void WebLinkTest::failedShellCallIsReported_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<qintptr>("result");
    QTest::addColumn<bool>("reported");
    QTest::newRow("file-not-found") << QStringLiteral("lblURL") << qintptr { 2 } << true;
    QTest::newRow("no-association") << QStringLiteral("lblURL") << qintptr { 31 } << true;
    QTest::newRow("at-the-limit") << QStringLiteral("lblURL") << qintptr { 32 } << true;
    QTest::newRow("throws") << QStringLiteral("lblURL") << qintptr { -1 } << true;
    QTest::newRow("banner-no-association") << QStringLiteral("Image3") << qintptr { 31 } << true;
    QTest::newRow("started") << QStringLiteral("lblURL") << qintptr { 33 } << false;
}

void WebLinkTest::failedShellCallIsReported()
{
    QFETCH(QString, control);
    QFETCH(qintptr, result);
    QFETCH(bool, reported);
    const ScopedShellRecorder recorder(result);
    QTest::mouseClick(m_form->findChild<QWidget *>(control), Qt::LeftButton);

    QCOMPARE(recorder.calls.size(), 1u);
    // The wait cursor must be gone even when the call fails, or it would stay over the message and
    // the window.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // Read straight after the click, so the message box must be open without holding up the click
    // handler. A box that ran its own event loop there would keep mouseClick from returning.
    auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    // Works both ways: a missing message fails the error rows, and an unexpected one fails the row
    // with 33.
    QCOMPARE(message != nullptr, reported);
    if (message) {
        QCOMPARE(message->text(),
            QStringLiteral(u"Die Webseite %1 konnte nicht ge\u00F6ffnet werden.")
                .arg(openedAddress(label("lblURL")->text())));
        QCOMPARE(message->icon(), QMessageBox::Warning);
        QCOMPARE(message->parentWidget(), m_form.get());
        // The box is modal and would keep the following click from reaching Command1.
        message->accept();
    }
    // The window works on.
    QTest::mouseClick(m_form->findChild<QPushButton *>(QStringLiteral("Command1")), Qt::LeftButton);
    QVERIFY(!m_form->findChild<TextBox *>(QStringLiteral("Text2"))->text().isEmpty());
}

void WebLinkTest::handPointerOnLinkAndBannerOnly()
{
    // QImage's comparison takes the format into account, so both pictures are brought to ARGB32
    // first.
    const QImage hand = QImage(QStringLiteral(":/hand.cur")).convertToFormat(QImage::Format_ARGB32);
    // Also catches a resource that did not load: its size would be 0 by 0.
    QCOMPARE(hand.size(), QSize(32, 32));
    for (const char *name : { "lblURL", "Image3" }) {
        const QCursor cursor = label(name)->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32), hand);
        // The hot spot is not part of the picture, so the image comparison would miss a wrong one.
        QCOMPARE(cursor.hotSpot(), QPoint(10, 0));
    }
    // A widget without a cursor of its own shows its parent's. A cursor set on the form would
    // therefore spread to the other controls.
    QVERIFY(!m_form->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(m_form->cursor().shape(), Qt::ArrowCursor);
    // Every other control keeps its own default: the text beam over the boxes, else the arrow.
    for (QWidget *widget : m_form->findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        if (name == QStringLiteral("lblURL") || name == QStringLiteral("Image3"))
            continue;
        const Qt::CursorShape expected =
            qobject_cast<TextBox *>(widget) ? Qt::IBeamCursor : Qt::ArrowCursor;
        // The object name goes into the failure text, since the loop would not otherwise tell
        // which control is wrong.
        QVERIFY2(widget->cursor().shape() == expected, qPrintable(name));
    }
}

void WebLinkTest::linkAndBannerAreLinksWithoutFocus_data() { clickOpensTheAddressOnce_data(); }

void WebLinkTest::linkAndBannerAreLinksWithoutFocus()
{
    QFETCH(QString, control);
    const ScopedShellRecorder recorder(42);
    auto *widget = m_form->findChild<QWidget *>(control);
    // The link stays out of the tab order, and its accessible state must agree by not claiming to
    // be focusable.
    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Link);
    QCOMPARE(accessible->text(QAccessible::Name), widget->accessibleName());
    QVERIFY(!accessible->state().focusable);
    QVERIFY(accessible->state().linked);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Assistive tools press the link through this action and send no mouse event, so it must lead
    // to the same single call as a click.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(recorder.calls.size(), 1u);
    QCOMPARE(recorder.calls.front().file, openedAddress(label("lblURL")->text()));
}

} // namespace window

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included here, after
// the definition.
QTEST_MAIN(window::WebLinkTest)
#include "web_link_test.moc"
