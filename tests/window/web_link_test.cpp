// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The footer's web link: clicks on the address and the banner, OpenURL's prefix rule, the
// shell call and the pointers, with a recording stand-in for xdg-open first on PATH.
#include "shell_recorder.h"
#include "window/form1.h"
#include "window/shell.h"
#include "window/text_box.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/wait.h>

namespace window {

namespace {

    // Records each call as a file call.* holding the arguments, each ended by a NUL.
    constexpr const char *recordingStandIn = R"(#!/bin/sh
record=$(mktemp '%1/.call.XXXXXX') || exit 1
printf '%s\0' "$@" > "$record"
mv "$record" '%1/call.'"${record##*.call.}"
exit %2
)";

    using testing::ScopedShellRecorder;
    using testing::ShellCall;

} // namespace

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
    void shellGetsItsSixArgumentsUnderTheWaitCursor_data();
    void shellGetsItsSixArgumentsUnderTheWaitCursor();
    void failedShellCallIsReported_data();
    void failedShellCallIsReported();
    void handPointerOnLinkAndBannerOnly();
    void doubleClickOpensTheAddressOnce_data();
    void doubleClickOpensTheAddressOnce();
    void linkAndBannerAreLinksWithoutFocus_data();
    void linkAndBannerAreLinksWithoutFocus();
    void shellRefusesAnAddressThatReadsAsAnOption_data();
    void shellRefusesAnAddressThatReadsAsAnOption();

private:
    void writeStandIn(int exitStatus) const;
    // The arguments of each call of the stand-in so far.
    QList<QStringList> standInCalls() const;
    QLabel *label(const char *name) const
    {
        return m_form->findChild<QLabel *>(QString::fromLatin1(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_path;
    QString m_currentDir;
    std::unique_ptr<Form1> m_form;
};

void WebLinkTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    writeStandIn(0);
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(m_dir->path()) + ':' + m_path);
    m_currentDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());

    m_form = std::make_unique<Form1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void WebLinkTest::cleanup()
{
    m_form.reset();
    QDir::setCurrent(m_currentDir);
    qputenv("PATH", m_path);
    m_dir.reset();
}

void WebLinkTest::writeStandIn(int exitStatus) const
{
    QFile script(m_dir->filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QString::fromLatin1(recordingStandIn).arg(m_dir->path()).arg(exitStatus).toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QList<QStringList> WebLinkTest::standInCalls() const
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

void WebLinkTest::clickOpensTheAddressOnce_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("lblURL") << QStringLiteral("lblURL");
    QTest::newRow("Image3") << QStringLiteral("Image3");
}

void WebLinkTest::clickOpensTheAddressOnce()
{
    QFETCH(QString, control);
    QTest::mouseClick(m_form->findChild<QWidget *>(control), Qt::LeftButton);

    QTRY_COMPARE(standInCalls().size(), 1);
    const QStringList expected = { QStringLiteral("http://") + label("lblURL")->text() };
    QCOMPARE(standInCalls().value(0), expected);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    // The handler is detached and its parent reaped: no child of ours is left, not even a zombie.
    errno = 0;
    QCOMPARE(::waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
    QTest::qWait(200);
    QCOMPARE(standInCalls().size(), 1);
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
    row("ftp-gets-prefix", QStringLiteral("ftp://bl.example.org"),
        prefixed(QStringLiteral("ftp://bl.example.org")));
    row("mailto-gets-prefix", QStringLiteral("mailto:a@bl.example.org"),
        prefixed(QStringLiteral("mailto:a@bl.example.org")));
    row("shorter-than-seven", QStringLiteral("http:/"), QStringLiteral("http://http:/"));
    row("two-characters", QStringLiteral("ab"), QStringLiteral("http://ab"));
    row("umlauts", QStringLiteral(u"b\u00FCcher.example.org/stra\u00DFe"),
        QStringLiteral(u"http://b\u00FCcher.example.org/stra\u00DFe"));
    // The shell takes the address in Windows-1252, which has no such character.
    row("outside-code-page", QStringLiteral(u"\u4F8B.example.org"),
        QStringLiteral("http://?.example.org"));
    row("shell-metacharacters",
        QStringLiteral("a b\"c'd;touch PWNED;$(touch PWNED)`touch PWNED`|&<>*\\ ~"),
        QStringLiteral("http://a b\"c'd;touch PWNED;$(touch PWNED)`touch PWNED`|&<>*\\ ~"));
}

void WebLinkTest::openUrlPutsHttpInFront()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    m_form->OpenURL(0, address.toStdU16String());

    QTRY_COMPARE(standInCalls().size(), 1);
    QCOMPARE(standInCalls().value(0), QStringList { opened });
    // Nothing but the stand-in ran.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("PWNED"))));
    QVERIFY(!QFile::exists(QStringLiteral("PWNED")));
}

void WebLinkTest::shellGetsItsSixArgumentsUnderTheWaitCursor_data()
{
    QTest::addColumn<qintptr>("result");
    QTest::newRow("opened") << qintptr { 42 };
    QTest::newRow("not-found") << qintptr { 2 };
}

void WebLinkTest::shellGetsItsSixArgumentsUnderTheWaitCursor()
{
    QFETCH(qintptr, result);
    const ScopedShellRecorder recorder(result);
    QTest::mouseClick(label("lblURL"), Qt::LeftButton);

    QCOMPARE(recorder.calls.size(), 1u);
    const ShellCall &call = recorder.calls.front();
    QCOMPARE(call.hwnd, static_cast<std::int32_t>(m_form->winId()));
    QCOMPARE(call.operation, QStringLiteral("Open"));
    QCOMPARE(call.file, QStringLiteral("http://") + label("lblURL")->text());
    QCOMPARE(call.parameters, std::optional(QString()));
    QCOMPARE(call.directory, std::optional(QString()));
    QCOMPARE(call.showCommand, 3);
    QCOMPARE(call.cursor, std::optional(Qt::WaitCursor));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void WebLinkTest::failedShellCallIsReported_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("reported");
    QTest::newRow("no-handler") << true << true;
    // The handler started, so the shell call succeeded; what the handler does next is its own.
    QTest::newRow("handler-fails-later") << false << false;
}

void WebLinkTest::failedShellCallIsReported()
{
    QFETCH(bool, missing);
    QFETCH(bool, reported);
    if (missing) {
        const QTemporaryDir empty;
        qputenv("PATH", QFile::encodeName(empty.path()));
        QTest::mouseClick(label("lblURL"), Qt::LeftButton);
        qputenv("PATH", QFile::encodeName(m_dir->path()) + ':' + m_path);
    } else {
        writeStandIn(1);
        QTest::mouseClick(label("lblURL"), Qt::LeftButton);
        QTRY_COMPARE(standInCalls().size(), 1);
    }
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QCOMPARE(message != nullptr, reported);
    if (message) {
        QCOMPARE(message->text(),
            QStringLiteral(u"Die Webseite http://%1 konnte nicht ge\u00F6ffnet werden.")
                .arg(label("lblURL")->text()));
        QCOMPARE(message->icon(), QMessageBox::Warning);
        QCOMPARE(message->parentWidget(), m_form.get());
        message->accept();
    }

    auto *command1 = m_form->findChild<QPushButton *>(QStringLiteral("Command1"));
    QTest::mouseClick(command1, Qt::LeftButton);
    QVERIFY(!m_form->findChild<TextBox *>(QStringLiteral("Text2"))->text().isEmpty());
}

void WebLinkTest::handPointerOnLinkAndBannerOnly()
{
    const QImage hand = QImage(QStringLiteral(":/hand.cur")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(hand.size(), QSize(32, 32));
    for (const char *name : { "lblURL", "Image3" }) {
        const QCursor cursor = label(name)->cursor();
        QCOMPARE(cursor.shape(), Qt::BitmapCursor);
        QCOMPARE(cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32), hand);
        QCOMPARE(cursor.hotSpot(), QPoint(10, 0));
    }
    QVERIFY(!m_form->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(m_form->cursor().shape(), Qt::ArrowCursor);
    // Every other control keeps its own default: the text beam over the boxes, else the arrow.
    for (QWidget *widget : m_form->findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        if (name == QStringLiteral("lblURL") || name == QStringLiteral("Image3"))
            continue;
        const Qt::CursorShape expected =
            qobject_cast<TextBox *>(widget) ? Qt::IBeamCursor : Qt::ArrowCursor;
        QVERIFY2(widget->cursor().shape() == expected, qPrintable(name));
    }
}

void WebLinkTest::doubleClickOpensTheAddressOnce_data() { clickOpensTheAddressOnce_data(); }

void WebLinkTest::doubleClickOpensTheAddressOnce()
{
    QFETCH(QString, control);
    const ScopedShellRecorder recorder(42);
    auto *widget = m_form->findChild<QWidget *>(control);
    // Through the window, as the desktop delivers it: press, release, press, release.
    QTest::mouseDClick(
        m_form->windowHandle(), Qt::LeftButton, {}, widget->mapTo(m_form.get(), QPoint(5, 5)));
    QCOMPARE(recorder.calls.size(), 1u);
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(recorder.calls.size(), 2u);
}

void WebLinkTest::linkAndBannerAreLinksWithoutFocus_data() { clickOpensTheAddressOnce_data(); }

void WebLinkTest::linkAndBannerAreLinksWithoutFocus()
{
    QFETCH(QString, control);
    const ScopedShellRecorder recorder(42);
    auto *widget = m_form->findChild<QWidget *>(control);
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
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(recorder.calls.size(), 1u);
    QCOMPARE(recorder.calls.front().file, QStringLiteral("http://") + label("lblURL")->text());
}

void WebLinkTest::shellRefusesAnAddressThatReadsAsAnOption_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("long-option") << QByteArray("--help") << true;
    QTest::newRow("short-option") << QByteArray("-x") << true;
    QTest::newRow("dash-alone") << QByteArray("-") << true;
    QTest::newRow("dash-inside") << QByteArray("bl-example.org") << false;
}

void WebLinkTest::shellRefusesAnAddressThatReadsAsAnOption()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, refused);
    const std::intptr_t result = shell::ShellExecuteA(0, "Open", address.constData(), "", "", 3);
    if (!refused) {
        QVERIFY(result > 32);
        QTRY_COMPARE(standInCalls().size(), 1);
        return;
    }
    QCOMPARE(result, std::intptr_t { 13 });
    QTest::qWait(200);
    QVERIFY(standInCalls().isEmpty());
}

} // namespace window

QTEST_MAIN(window::WebLinkTest)
#include "web_link_test.moc"
