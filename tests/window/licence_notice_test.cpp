// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The way from the window to the licence notice: a context menu entry and F1, with the window's
// layout as it was.
#include "window/form1.h"
#include "window/licence_notice.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRect>
#include <QTest>
#include <QTimer>
#include <memory>

using window::Form1;

// Checks how the licence notice is reached from the converter window and what it says. The fixture
// attaches the notice to a fresh Form1 before showing it. Tests then open it through the window's
// single action or with F1 and look up the message box as a child of the window. That lookup works
// because opening the notice returns at once with the box still on screen. Qt's own notice blocks
// instead, so its test plans the closing before the click.
class LicenceNoticeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noticeNamesQtAndTheLicenceTexts();
    void layoutStaysAsItIs();
    void f1OpensTheNotice();
    void qtsNoticeOpensOverIt();

private:
    QMessageBox *openNotice();

    std::unique_ptr<Form1> m_form;
};

void LicenceNoticeTest::init()
{
    m_form = std::make_unique<Form1>();
    window::addLicenceNotice(m_form.get());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void LicenceNoticeTest::cleanup() { m_form.reset(); }

// Returns null both when the window does not have exactly one action and when triggering it opens
// no box, so callers must check the result first.
QMessageBox *LicenceNoticeTest::openNotice()
{
    const QList<QAction *> actions = m_form->actions();
    if (actions.size() != 1)
        return nullptr;
    actions.front()->trigger();
    return m_form->findChild<QMessageBox *>();
}

void LicenceNoticeTest::noticeNamesQtAndTheLicenceTexts()
{
    QCOMPARE(m_form->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(m_form->actions().size(), 1);
    QCOMPARE(m_form->actions().front()->text(), QStringLiteral("Lizenzen…"));

    QMessageBox *message = openNotice();
    QVERIFY(message);
    QVERIFY(message->isVisible());
    const QString text = message->text();
    // qVersion() gives the version of the Qt library that is running, which can differ from the
    // one compiled against.
    QVERIFY2(text.contains(QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()))),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("LGPL 3")));
    QVERIFY(text.contains(QStringLiteral("Lizenz: MIT")));
#ifdef Q_OS_WIN
    // Beside the program, whichever folder it lies in.
    QVERIFY2(text.contains(QDir::toNativeSeparators(
                 QCoreApplication::applicationDirPath() + QStringLiteral("/LIZENZEN.txt"))),
        qPrintable(text));
#else
    // The part before /doc is left open, so the check holds for any installation prefix.
    QVERIFY2(text.contains(QStringLiteral("/doc/utf8-konverter/copyright\n")), qPrintable(text));
    QVERIFY(text.endsWith(QStringLiteral("/usr/share/doc/libqt6core6/copyright")));
#endif
}

void LicenceNoticeTest::layoutStaysAsItIs()
{
    // A window without the notice serves as the reference for size and positions.
    Form1 plain;
    QMap<QString, QRect> places;
    for (QWidget *child : plain.findChildren<QWidget *>())
        places.insert(child->objectName(), child->geometry());
    QCOMPARE(m_form->size(), plain.size());
    // Widgets that share a name would overwrite each other in the map, so equal counts also show
    // that the names are unique. An extra widget would fail here too.
    QCOMPARE(m_form->findChildren<QWidget *>().size(), places.size());
    for (QWidget *child : m_form->findChildren<QWidget *>())
        QCOMPARE(child->geometry(), places.value(child->objectName()));
}

void LicenceNoticeTest::f1OpensTheNotice()
{
    // From the text box that has the focus, as the window opens.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    auto *message = m_form->findChild<QMessageBox *>();
    QVERIFY(message);
    QVERIFY(message->isVisible());
}

void LicenceNoticeTest::qtsNoticeOpensOverIt()
{
    QMessageBox *message = openNotice();
    QVERIFY(message);
    QPushButton *aboutQt = nullptr;
    for (QAbstractButton *button : message->buttons()) {
        if (button->text() == QStringLiteral("Über Qt…"))
            aboutQt = qobject_cast<QPushButton *>(button);
    }
    QVERIFY(aboutQt);
    // Qt's notice runs its own event loop: it is looked at and closed from within.
    bool shown = false;
    // Must be set before the click, which does not return until Qt's box is closed. If no message
    // box is active by then, shown stays false.
    QTimer::singleShot(0, this, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text().contains(QStringLiteral("Qt"));
            box->close();
        }
    });
    aboutQt->click();
    QVERIFY(shown);
    // Closing Qt's notice must leave the licence notice beneath it open.
    QVERIFY(message->isVisible());
}

QTEST_MAIN(LicenceNoticeTest)
#include "licence_notice_test.moc"
