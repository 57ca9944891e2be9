// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The layout of a box's line on its own: what it keeps of the text through changes, and calls
// with values from outside.
#include "window/text_box/line_layout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <limits>

using window::LineLayout;

namespace {

struct Change
{
    qsizetype position;
    qsizetype removed;
    QString inserted;
};

// Applies the change to text and tells the layout of it.
void apply(LineLayout &layout, QString &text, const Change &change)
{
    const QString removed = text.mid(change.position, change.removed);
    text.replace(change.position, change.removed, change.inserted);
    layout.replace(text, change.position, removed, change.inserted);
}

} // namespace

Q_DECLARE_METATYPE(QList<Change>)

class LineLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheTextsDirectionThroughChanges_data();
    void keepsTheTextsDirectionThroughChanges();
    void takesValuesFromOutsideClipped();
};

void LineLayoutTest::keepsTheTextsDirectionThroughChanges_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QList<Change>>("changes");
    const QString german = QStringLiteral("Hallo Welt ").repeated(2000);
    QTest::newRow("hebrew-typed-and-taken-away")
        << german << QList<Change> { { 5, 0, QStringLiteral(u"\u05E9") }, { 5, 1, {} } };
    QTest::newRow("arabic-digits-pasted-over-latin")
        << german << QList<Change> { { 100, 20, QStringLiteral(u"\u0661\u0662") } };
    // A low surrogate typed after a lone high one makes a right-to-left letter (U+10900).
    QTest::newRow("pair-made-by-an-insertion") << QStringLiteral(
        u"a\xD802"
        u"b") << QList<Change> { { 2, 0, QStringLiteral(u"\xDD00") }, { 2, 1, {} } };
    QTest::newRow("pair-broken-by-a-removal")
        << QStringLiteral(u"x\U00010900y") << QList<Change> { { 1, 1, {} } };
    QTest::newRow("pair-broken-by-an-insertion")
        << QStringLiteral(u"x\U00010900y") << QList<Change> { { 2, 0, QStringLiteral("z") } };
    QTest::newRow("first-strong-character-comes-and-goes")
        << QStringLiteral("123 abc")
        << QList<Change> { { 0, 0, QStringLiteral(u"\u05E9") }, { 0, 1, {} },
               { 4, 3, QStringLiteral(u"\u0645") } };
    // Strong characters inside an isolate do not count, until it is no longer one.
    QTest::newRow("isolate-before-the-first-strong-character")
        << QStringLiteral(u"\u2067\u05E9\u05DC\u2069 abc")
        << QList<Change> { { 0, 1, {} }, { 0, 0, QStringLiteral(u"\u2066") } };
    QTest::newRow("tabs-come-and-go") << german
                                      << QList<Change> { { 10, 0, QStringLiteral("\t\t") },
                                             { 10, 1, {} }, { 0, 20'000, QStringLiteral("kurz") } };
    QTest::newRow("everything-replaced")
        << german << QList<Change> { { 0, 22'000, QStringLiteral(u"\u05E9").repeated(20'000) } };
}

// A layout told of each change knows what a layout of the resulting text knows.
void LineLayoutTest::keepsTheTextsDirectionThroughChanges()
{
    QFETCH(QString, initial);
    QFETCH(QList<Change>, changes);
    LineLayout layout;
    layout.setWidth(300);
    QString text;
    apply(layout, text, { 0, 0, initial });
    for (const Change &change : changes) {
        apply(layout, text, change);
        LineLayout fresh;
        fresh.setWidth(300);
        fresh.replace(text, 0, {}, text);
        QCOMPARE(layout.direction(), fresh.direction());
        QCOMPARE(layout.singleLevel(), fresh.singleLevel());
        layout.scrollTo(text, text.size());
        fresh.scrollTo(text, text.size());
        QCOMPARE(layout.cursorX(text, text.size()), fresh.cursorX(text, text.size()));
    }
}

// Positions, widths and input-method ranges from outside give answers within the text.
void LineLayoutTest::takesValuesFromOutsideClipped()
{
    constexpr int most = std::numeric_limits<int>::max();
    constexpr qsizetype far = std::numeric_limits<qsizetype>::max() / 2;
    for (const QString &text : { QString(), QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD abc"),
             QStringLiteral(u"lang ").repeated(5000), QStringLiteral(u"\xDC00\xD800") }) {
        LineLayout layout;
        layout.setWidth(-5);
        layout.setWidth(200);
        layout.replace(text, far, {}, text);
        QTextLayout::FormatRange range;
        range.start = 1;
        range.length = most;
        layout.setPreedit(text, far, QStringLiteral("abcde"), most, { range });
        layout.scrollTo(text, -far);
        layout.scrollTo(text, far);
        for (const qreal x : { -1e12, -1.0, 0.0, 150.0, 1e12 }) {
            const qsizetype at = layout.positionAt(text, x);
            QVERIFY(at >= 0 && at <= text.size());
        }
        qreal left = 0;
        qreal right = 0;
        QVERIFY(!layout.characterEdges(text, far, left, right));
        QVERIFY(!layout.characterEdges(text, -1, left, right));
        QImage image(200, 30, QImage::Format_ARGB32);
        QPainter painter(&image);
        layout.draw(&painter, {}, image.rect(), text, -far, far, Qt::blue, Qt::white, far, 1);
        layout.setPreedit(text, 0, {}, -most, {});
        layout.draw(&painter, {}, image.rect(), text, far, -far, Qt::blue, Qt::white, -far, 1);
    }
}

QTEST_MAIN(LineLayoutTest)
#include "line_layout_test.moc"
