// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The characters, words, sentences and lines that a screen reader asks a text box for: the same
// as Qt's line edit answers on a short text of every script, and the same in a long text as in
// a short one around the same place.
#include "window/text_box.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

using window::TextBox;

namespace {

enum class Side { Before, At, After };

constexpr QAccessible::TextBoundaryType boundaryTypes[] = { QAccessible::CharBoundary,
    QAccessible::WordBoundary, QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary,
    QAccessible::LineBoundary, QAccessible::NoBoundary };

// The item's text and its ends, as a screen reader gets them.
QString itemNear(QAccessibleTextInterface *text, Side side, int offset,
    QAccessible::TextBoundaryType type, int shift = 0, std::pair<int, int> *ends = nullptr)
{
    int start = -3;
    int end = -3;
    QString item;
    switch (side) {
    case Side::Before:
        item = text->textBeforeOffset(offset, type, &start, &end);
        break;
    case Side::At:
        item = text->textAtOffset(offset, type, &start, &end);
        break;
    case Side::After:
        item = text->textAfterOffset(offset, type, &start, &end);
        break;
    }
    if (ends)
        *ends = { start, end };
    return QStringLiteral("%1-%2 \"%3\"")
        .arg(start < 0 ? start : start - shift)
        .arg(end < 0 ? end : end - shift)
        .arg(item);
}

QAccessibleTextInterface *textOf(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->textInterface();
}

QString where(Side side, int offset, QAccessible::TextBoundaryType type, const QString &actual,
    const QString &expected)
{
    const char *name = side == Side::Before ? "before" : side == Side::At ? "at" : "after";
    return QStringLiteral("%1 offset %2, boundary %3: %4, expected %5")
        .arg(QLatin1String(name))
        .arg(offset)
        .arg(type)
        .arg(actual, expected);
}

} // namespace

class AccessibleTextBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QAccessible::setActive(true); }
    void itemsAsTheLineEdit_data();
    void itemsAsTheLineEdit();
    void itemsWhereTheLineEditHangs_data();
    void itemsWhereTheLineEditHangs();
    void itemsInALongTextAsInAShortOne_data();
    void itemsInALongTextAsInAShortOne();
};

void AccessibleTextBoxTest::itemsAsTheLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("latin-hyphens")
        << QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln-Deutz! Wie geht's? Gut, danke.");
    QTest::newRow("hebrew") << QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD. "
                                              u"\u05DE\u05D4 \u05E9\u05DC\u05D5\u05DE\u05DA?");
    QTest::newRow("arabic") << QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644"
                                              u"\u0639\u0627\u0644\u0645. \u0643\u064A\u0641 "
                                              u"\u062D\u0627\u0644\u0643\u061F");
    QTest::newRow("devanagari") << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 "
                                                  u"\u0926\u0941\u0928\u093F\u092F\u093E\u0964 "
                                                  u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F");
    QTest::newRow("thai") << QStringLiteral(u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32"
                                            u"\u0E27\u0E42\u0E25\u0E01 \u0E20\u0E32\u0E29\u0E32"
                                            u"\u0E44\u0E17\u0E22");
    QTest::newRow("cjk") << QStringLiteral(u"\u4F60\u597D\uFF0C\u4E16\u754C\u3002\u3053\u3093"
                                           u"\u306B\u3061\u306F\u4E16\u754C\u3002\U0002000B");
    QTest::newRow("emoji-zwj-flags")
        << QStringLiteral(u"a \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA"
                          u"\U0001F1EB\U0001F1F7\U0001F1EE b \U0001F44D\U0001F3FD.");
    QTest::newRow("combining") << QStringLiteral(u"e\u0301\u0302\u0323 o\u0308 n\u0303o. A\u20DD");
    const char16_t lone[] = { u'a', 0xD800, u' ', u'b', 0xDC00, u'c', u' ', 0xDBFF, 0xD800, u'.',
        u' ', u'x' };
    QTest::newRow("lone-surrogates") << QString::fromUtf16(lone, std::size(lone));
    QTest::newRow("spaces-digits") << QStringLiteral(u"  12,5 und 3.000.   ende 4  ");
}

// Every offset from one before the text to one after it, and the ends of int, on both.
void AccessibleTextBoxTest::itemsAsTheLineEdit()
{
    QFETCH(QString, text);
    QLineEdit lineEdit(text);
    TextBox box;
    box.setText(text);
    lineEdit.setCursorPosition(static_cast<int>(text.size() / 2));
    box.setCursorPosition(text.size() / 2);
    QAccessibleTextInterface *ours = textOf(&box);
    QAccessibleTextInterface *oracle = textOf(&lineEdit);
    const int length = static_cast<int>(text.size());
    QList<int> offsets { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() };
    for (int offset = -2; offset <= length + 1; ++offset)
        offsets << offset;
    for (const int offset : offsets) {
        for (const QAccessible::TextBoundaryType type : boundaryTypes) {
            for (const Side side : { Side::Before, Side::At, Side::After }) {
                // Qt's answer for a word or a sentence at either end may never come
                // (itemsWhereTheLineEditHangs).
                const bool atAnEnd = offset == length || offset == -1 || offset == 0;
                if (side == Side::At && atAnEnd
                    && (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary))
                    continue;
                const QString actual = itemNear(ours, side, offset, type);
                const QString expected = itemNear(oracle, side, offset, type);
                QVERIFY2(
                    actual == expected, qPrintable(where(side, offset, type, actual, expected)));
            }
        }
    }
}

// Where Qt's line edit never answers, the box answers: at the end of the text there is no
// item; at the start, the item reaches from the start to the next end of an item.
void AccessibleTextBoxTest::itemsWhereTheLineEditHangs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QAccessible::TextBoundaryType>("type");
    QTest::addColumn<QString>("item");
    const QString latin = QStringLiteral("Ein Satz. Zwei");
    QTest::newRow("char-at-the-end")
        << latin << 14 << QAccessible::CharBoundary << QStringLiteral("-1--1 \"\"");
    QTest::newRow("word-at-the-end")
        << latin << 14 << QAccessible::WordBoundary << QStringLiteral("-1--1 \"\"");
    QTest::newRow("word-at-minus-one")
        << latin << -1 << QAccessible::WordBoundary << QStringLiteral("-1--1 \"\"");
    QTest::newRow("sentence-at-the-end")
        << latin << 14 << QAccessible::SentenceBoundary << QStringLiteral("-1--1 \"\"");
    QTest::newRow("word-at-a-leading-space")
        << QStringLiteral("  ab cd") << 0 << QAccessible::WordBoundary
        << QStringLiteral("0-2 \"  \"");
    QTest::newRow("word-at-a-leading-ideograph")
        << QStringLiteral(u"\u4F60\u597D ab") << 0 << QAccessible::WordBoundary
        << QStringLiteral(u"0-3 \"\u4F60\u597D \"");
    QTest::newRow("sentence-at-a-leading-space")
        << QStringLiteral(" Ab. Cd") << 0 << QAccessible::SentenceBoundary
        << QStringLiteral("0-5 \" Ab. \"");
}

void AccessibleTextBoxTest::itemsWhereTheLineEditHangs()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(QAccessible::TextBoundaryType, type);
    QFETCH(QString, item);
    TextBox box;
    box.setText(text);
    QCOMPARE(itemNear(textOf(&box), Side::At, offset, type), item);
}

void AccessibleTextBoxTest::itemsInALongTextAsInAShortOne_data()
{
    QTest::addColumn<QString>("filler");
    QTest::addColumn<QString>("context");
    QTest::addColumn<qsizetype>("length");
    const qsizetype tenMillion = 10'000'000;
    QTest::newRow("latin") << QStringLiteral("Wort, Satz-Teil. ")
                           << QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln. Wie geht's? ")
                           << tenMillion;
    QTest::newRow("thai") << QStringLiteral(u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 ")
                          << QStringLiteral(u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32"
                                            u"\u0E27\u0E42\u0E25\u0E01 ")
                          << tenMillion;
    QTest::newRow("cjk") << QStringLiteral(u"\u4E16\u754C\u3002")
                         << QStringLiteral(u"\u4F60\u597D\uFF0C\u3053\u3093\u306B\u3061\u306F")
                         << tenMillion;
    QTest::newRow("devanagari") << QStringLiteral(u"\u0915\u094D\u0937 ")
                                << QStringLiteral(u"\u0928\u092E\u0938\u094D\u0924\u0947 ")
                                << tenMillion;
    // Words longer than the piece that the box looks at first.
    QTest::newRow("long-words") << QString(600, QLatin1Char('w')) + QStringLiteral(". ")
                                << QStringLiteral("Wort ") + QString(700, QLatin1Char('v'))
                                << tenMillion;
    // Runs without a letter: the item depends on all of the run (the flags pair from its start,
    // the marks join what comes before them, the sentence looks ahead to the next letter).
    QTest::newRow("flags") << QStringLiteral(u"\U0001F1E9\U0001F1EA")
                           << QStringLiteral(u"\U0001F1EB\U0001F1F7\U0001F1EE x")
                           << qsizetype { 200'000 };
    QTest::newRow("odd-flags") << QStringLiteral(u"\U0001F1E9")
                               << QStringLiteral(u"\U0001F1EB\U0001F1F7\U0001F1EE x")
                               << qsizetype { 200'001 };
    QTest::newRow("marks") << QStringLiteral(u"\u0301") << QStringLiteral(u"a b. c")
                           << qsizetype { 200'000 };
    QTest::newRow("digits-spaces")
        << QStringLiteral("1 ") << QStringLiteral("Ende. 3 x") << qsizetype { 200'000 };
}

// The context in the middle of a long text of its filler in the box, and of a short one in the
// line edit: the items around the context's offsets are the same, counted from the context.
void AccessibleTextBoxTest::itemsInALongTextAsInAShortOne()
{
    QFETCH(QString, filler);
    QFETCH(QString, context);
    QFETCH(qsizetype, length);
    const auto textWith = [&](qsizetype fillers) {
        const QString side = filler.repeated(fillers);
        return std::pair { QStringLiteral("Anfang ") + side + context + side
                + QStringLiteral(" Ende"),
            static_cast<int>(7 + side.size()) };
    };
    const qsizetype longFillers = length / 2 / filler.size();
    // As many fillers as in the long text modulo two: regional indicators pair from the start.
    const qsizetype shortFillers = 2000 / filler.size() + 1;
    const auto [shortText, shortShift] = textWith(shortFillers + (longFillers - shortFillers) % 2);
    const auto [longText, longShift] = textWith(longFillers);
    const int near = 1000;
    int compared = 0;
    // Qt's line edit searches the whole short text.
    QLineEdit shortBox(shortText);
    TextBox longBox;
    longBox.setText(longText);
    QAccessibleTextInterface *shortInterface = textOf(&shortBox);
    QAccessibleTextInterface *longInterface = textOf(&longBox);
    for (int offset = -2; offset <= context.size() + 2; ++offset) {
        for (const QAccessible::TextBoundaryType type : { QAccessible::CharBoundary,
                 QAccessible::WordBoundary, QAccessible::SentenceBoundary }) {
            for (const Side side : { Side::Before, Side::At, Side::After }) {
                std::pair<int, int> ends;
                const QString expected =
                    itemNear(shortInterface, side, shortShift + offset, type, shortShift, &ends);
                // An item far into the filler, or none, lies elsewhere in the long text.
                if (ends.first < shortShift - near
                    || ends.second > shortShift + context.size() + near)
                    continue;
                const QString actual =
                    itemNear(longInterface, side, longShift + offset, type, longShift);
                QVERIFY2(
                    actual == expected, qPrintable(where(side, offset, type, actual, expected)));
                ++compared;
            }
        }
    }
    // Not every item lies in the filler.
    QVERIFY(compared > 3 * context.size());
}

QTEST_MAIN(AccessibleTextBoxTest)
#include "accessible_text_box_test.moc"
