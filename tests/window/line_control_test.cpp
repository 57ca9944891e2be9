// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The text box's editing model on its own, without a window: the caret and the selection ends
// by keys and from outside, checked against Qt's line edit where it is right and against the
// rule that no position ever lies inside a surrogate pair where it is not.
#include "window/text_box/line_control.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>

using window::LineControl;

namespace {

// Whether position lies between the two halves of a surrogate pair of text.
bool splitsAPair(const QString &text, qsizetype position)
{
    return position > 0 && position < text.size() && text.at(position).isLowSurrogate()
        && text.at(position - 1).isHighSurrogate();
}

// A key as the keyboard sends it: a key sequence such as "Shift+Home", "Space", or a character
// to type.
QKeyEvent keyEvent(const QString &key)
{
    if (key == QLatin1String("Space"))
        return QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    if (key.size() == 1)
        return QKeyEvent(
            QEvent::KeyPress, QChar(key.front()).toUpper().unicode(), Qt::NoModifier, key);
    const QKeyCombination combination = QKeySequence(key)[0];
    return QKeyEvent(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
}

void press(LineControl &control, const QString &keys)
{
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QKeyEvent event = keyEvent(key);
        control.processKeyEvent(&event);
    }
}

void press(QLineEdit &edit, const QString &keys)
{
    for (const QString &key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QKeyEvent event = keyEvent(key);
        QApplication::sendEvent(&edit, &event);
    }
}

// "a", a musical stem from beyond the first plane and 63 accents: one cluster of 66 units.
QString heavyCluster()
{
    return QStringLiteral(u"a\U0001D165") + QString(63, QChar(0x0301)) + QStringLiteral("b");
}

} // namespace

class LineControlTest : public QObject
{
    Q_OBJECT

private slots:
    void keysNeverSplitAPair_data();
    void keysNeverSplitAPair();
    void stepsAsTheLineEdit_data();
    void stepsAsTheLineEdit();
    void positionsFromOutsideNeverSplitAPair_data();
    void positionsFromOutsideNeverSplitAPair();
    void stepsOfAnySizeAreUndone_data();
    void stepsOfAnySizeAreUndone();
};

void LineControlTest::keysNeverSplitAPair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    // With Thai or Khmer in the text, Qt's grapheme finder may place a boundary inside an emoji.
    QTest::newRow("thai-then-emoji")
        << QStringLiteral(u"\u0E01\U0001F600") << QStringLiteral("End Left x")
        << QStringLiteral(u"\u0E01x\U0001F600");
    QTest::newRow("emoji-then-thai")
        << QStringLiteral(u"\U0001F600\u0E01") << QStringLiteral("End Left Left x")
        << QStringLiteral(u"x\U0001F600\u0E01");
    QTest::newRow("thai-then-emoji-rightwards")
        << QStringLiteral(u"\u0E01\U0001F600") << QStringLiteral("Home Right Right x")
        << QStringLiteral(u"\u0E01\U0001F600x");
    QTest::newRow("khmer-then-emoji")
        << QStringLiteral(u"\u1780\U0001F600") << QStringLiteral("End Left x")
        << QStringLiteral(u"\u1780x\U0001F600");
    QTest::newRow("thai-then-emoji-delete")
        << QStringLiteral(u"\u0E01\U0001F600") << QStringLiteral("Home Right Del")
        << QStringLiteral(u"\u0E01");
    QTest::newRow("thai-then-emoji-shift-left-cut")
        << QStringLiteral(u"\u0E01\U0001F600") << QStringLiteral("End Shift+Left Ctrl+X")
        << QStringLiteral(u"\u0E01");
    QTest::newRow("heavy-cluster-delete")
        << heavyCluster() << QStringLiteral("End Left Left Del") << QStringLiteral("b");
    QTest::newRow("heavy-cluster-shift-home-copy")
        << heavyCluster() << QStringLiteral("End Left Left Right Shift+Home Ctrl+C")
        << heavyCluster();
    QTest::newRow("heavy-cluster-shift-home-cut")
        << heavyCluster() << QStringLiteral("End Left Left Right Shift+Home Ctrl+X")
        << QStringLiteral("b");
}

void LineControlTest::keysNeverSplitAPair()
{
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    LineControl control;
    control.setText(text);
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        press(control, key);
        const QString now = control.text();
        QVERIFY2(!splitsAPair(now, control.cursorPosition()), qPrintable(key));
        QVERIFY2(!splitsAPair(now, control.anchor()), qPrintable(key));
        QVERIFY2(now.isValidUtf16(), qPrintable(key));
    }
    QCOMPARE(control.text(), expected);
    // What went to the clipboard is whole characters too.
    QVERIFY(QGuiApplication::clipboard()->text().isValidUtf16());
}

void LineControlTest::stepsAsTheLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QString longCluster = QStringLiteral("x");
    longCluster += QString(300, QChar(0x0308));
    longCluster += QStringLiteral("y");
    for (const auto &[name, text] :
        { std::pair { "heavy-cluster", heavyCluster() }, std::pair { "300-marks", longCluster } }) {
        QTest::addRow("%s-left", name) << text << QStringLiteral("End Left Left");
        QTest::addRow("%s-right", name) << text << QStringLiteral("Home Right");
        QTest::addRow("%s-right-right", name) << text << QStringLiteral("Home Right Right");
        QTest::addRow("%s-shift-left", name) << text << QStringLiteral("End Shift+Left Shift+Left");
    }
    // Regional indicators pair up into flags from the start of their run, however long it is.
    const QString flags = QStringLiteral(u"\U0001F1E9\U0001F1EA").repeated(40);
    const QString oddIndicators = QStringLiteral(u"x") + QStringLiteral(u"\U0001F1EB").repeated(81);
    for (const auto &[name, text] :
        { std::pair { "flags", flags }, std::pair { "odd-indicators", oddIndicators } }) {
        QTest::addRow("%s-left", name) << text << QStringLiteral("End Left Left Left");
        QTest::addRow("%s-right", name) << text << QStringLiteral("Home Right Right Right");
        QTest::addRow("%s-shift-left", name) << text << QStringLiteral("End Shift+Left Shift+Left");
    }
    // Words end at a hyphen, as at the other marks that Qt's line edit knows.
    const QString hyphenated = QStringLiteral("Hals-Nasen-Ohren -Arzt");
    const QString wordsForward = QStringLiteral("Home") + QStringLiteral(" Ctrl+Right").repeated(7);
    const QString wordsBack = QStringLiteral("End") + QStringLiteral(" Ctrl+Left").repeated(7);
    QTest::newRow("hyphen-words-forward") << hyphenated << wordsForward;
    QTest::newRow("hyphen-words-back") << hyphenated << wordsBack;
    QTest::newRow("hyphen-select-words")
        << hyphenated << QStringLiteral("Home Ctrl+Shift+Right Ctrl+Shift+Right Ctrl+Backspace");
    QTest::newRow("hyphen-delete-word") << hyphenated << QStringLiteral("Home Ctrl+Del Ctrl+Del");
    QString separated;
    for (const QChar mark : QStringLiteral("-.,?!@#$:;<>[](){}=/+%&^*'\"`~|\\"))
        separated += QStringLiteral("ab") + mark;
    const int marks = static_cast<int>(separated.size() / 3);
    QTest::newRow("every-mark-forward")
        << separated << QStringLiteral("Home") + QStringLiteral(" Ctrl+Right").repeated(2 * marks);
    QTest::newRow("every-mark-back")
        << separated << QStringLiteral("End") + QStringLiteral(" Ctrl+Left").repeated(2 * marks);
}

void LineControlTest::stepsAsTheLineEdit()
{
    QFETCH(QString, text);
    QFETCH(QString, keys);
    LineControl control;
    control.setText(text);
    QLineEdit edit(text);
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        press(control, key);
        press(edit, key);
        QCOMPARE(control.cursorPosition(), qsizetype { edit.cursorPosition() });
        QCOMPARE(control.selectedText(), edit.selectedText());
    }
}

void LineControlTest::positionsFromOutsideNeverSplitAPair_data()
{
    QTest::addColumn<qsizetype>("cursor");
    QTest::addColumn<qsizetype>("anchor");
    // "a", an emoji, "b": the emoji's halves lie at 1 and 2.
    QTest::newRow("caret") << qsizetype { 2 } << qsizetype { 0 };
    QTest::newRow("anchor") << qsizetype { 4 } << qsizetype { 2 };
    QTest::newRow("both") << qsizetype { 2 } << qsizetype { 2 };
    QTest::newRow("beyond") << qsizetype { 99 } << qsizetype { -5 };
}

void LineControlTest::positionsFromOutsideNeverSplitAPair()
{
    QFETCH(qsizetype, cursor);
    QFETCH(qsizetype, anchor);
    const QString text = QStringLiteral(u"a\U0001F600b");
    LineControl control;
    control.setText(text);
    control.moveCursor(anchor, false);
    control.moveCursor(cursor, true);
    QVERIFY(!splitsAPair(text, control.cursorPosition()));
    QVERIFY(!splitsAPair(text, control.anchor()));
    control.setSelection(anchor, cursor - anchor);
    QVERIFY(!splitsAPair(text, control.cursorPosition()));
    QVERIFY(!splitsAPair(text, control.anchor()));
    control.insert(QStringLiteral("x"));
    QVERIFY(control.text().isValidUtf16());
}

void LineControlTest::stepsOfAnySizeAreUndone_data()
{
    // The text to start with, what the clipboard holds, the keys, and the text in the end.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("undoable");
    const QString many(300'000, QLatin1Char('z'));
    const QString ten(10'000'000, QLatin1Char('y'));
    QTest::newRow("paste-over-what-was-typed") << QString() << many
                                               << QStringLiteral("M e i n Space B r i e f Ctrl+A "
                                                                 "Ctrl+V Ctrl+Z")
                                               << QStringLiteral("Mein Brief") << true;
    QTest::newRow("paste-then-redo")
        << QStringLiteral("Mein Brief") << many
        << QStringLiteral("Ctrl+A Ctrl+V Ctrl+Z Ctrl+Shift+Z") << many << true;
    QTest::newRow("key-over-ten-million")
        << ten << QString() << QStringLiteral("Ctrl+A x Ctrl+Z") << ten << false;
    QTest::newRow("delete-ten-million")
        << ten << QString() << QStringLiteral("Ctrl+A Del Ctrl+Z") << ten << false;
    // Pasting nothing over a selection takes the selection away, as one step.
    QTest::newRow("empty-paste-over-a-selection")
        << QStringLiteral("Mein Brief") << QString() << QStringLiteral("Ctrl+A Ctrl+V") << QString()
        << true;
    QTest::newRow("empty-paste-over-a-selection-undone")
        << QStringLiteral("Mein Brief") << QString() << QStringLiteral("Ctrl+A Ctrl+V Ctrl+Z")
        << QStringLiteral("Mein Brief") << false;
    QTest::newRow("empty-paste-at-the-caret")
        << QStringLiteral("Mein Brief") << QString() << QStringLiteral("Home Ctrl+V")
        << QStringLiteral("Mein Brief") << false;
}

void LineControlTest::stepsOfAnySizeAreUndone()
{
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    QFETCH(bool, undoable);
    QGuiApplication::clipboard()->setText(clipboard);
    LineControl control;
    control.setText(text);
    press(control, keys);
    QVERIFY(control.text() == expected);
    QCOMPARE(control.isUndoAvailable(), undoable);
    QGuiApplication::clipboard()->clear();
}

QTEST_MAIN(LineControlTest)
#include "line_control_test.moc"
