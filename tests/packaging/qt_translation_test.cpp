// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The texts that Qt's own widgets put into the window, the context menu of its text boxes, come
// in German from Qt's German translation, and stay English where that is not installed.
#include "window/application.h"
#include "window/form1.h"
#include "window/text_box.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The captions of the context menu of Text1, in order, separators left out.
QStringList contextMenuOfText1()
{
    window::Form1 form;
    auto *text1 = form.findChild<window::TextBox *>(QStringLiteral("Text1"));
    if (!text1)
        return { QStringLiteral("no Text1") };
    std::unique_ptr<QMenu> menu(text1->createStandardContextMenu());
    QStringList captions;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            captions << action->text();
    }
    return captions;
}

} // namespace

class QtTranslationTest : public QObject
{
    Q_OBJECT

private slots:
    // In this order: an installed translation stays for the rest of the run.
    void englishWithoutTheTranslation();
    void germanWithTheTranslation();
};

void QtTranslationTest::englishWithoutTheTranslation()
{
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    QVERIFY(!window::installQtTranslation(empty.path()));
    const QStringList english { QStringLiteral("&Undo\tCtrl+Z"), QStringLiteral("&Redo\tCtrl+Y"),
        QStringLiteral("Cu&t\tCtrl+X"), QStringLiteral("&Copy\tCtrl+C"),
        QStringLiteral("&Paste\tCtrl+V"), QStringLiteral("Delete"),
        QStringLiteral("Select All\tCtrl+A") };
    QCOMPARE(contextMenuOfText1(), english);
}

void QtTranslationTest::germanWithTheTranslation()
{
    QVERIFY2(window::installQtTranslation(),
        "qtbase_de.qm is missing from Qt's translations folder (qt6-translations-l10n)");
    const QStringList german { QStringLiteral(u"&R\u00FCckg\u00E4ngig\tStrg+Z"),
        QStringLiteral("Wieder&herstellen\tStrg+Y"), QStringLiteral("&Ausschneiden\tStrg+X"),
        QStringLiteral("&Kopieren\tStrg+C"), QStringLiteral(u"Einf&\u00FCgen\tStrg+V"),
        QStringLiteral(u"L\u00F6schen"), QStringLiteral(u"Alles ausw\u00E4hlen\tStrg+A") };
    QCOMPARE(contextMenuOfText1(), german);
}

QTEST_MAIN(QtTranslationTest)
#include "qt_translation_test.moc"
