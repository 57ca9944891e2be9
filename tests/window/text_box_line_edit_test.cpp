// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The text box beside Qt's line edit: both get the same keys and clicks on the same short text,
// and after every one of them both hold the same text, caret, selection and undo state.
#include "pictures.h"
#include "window/text_box.h"
#include "window/text_box/line_layout.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextCharFormat>
#include <limits>
#include <memory>
#include <type_traits>

using window::TextBox;

namespace {

// What a user sees of a box, the same for both kinds.
struct State
{
    QString text;
    qsizetype cursor = 0;
    qsizetype selectionStart = 0;
    QString selected;
    bool undo = false;
    bool redo = false;
    // What the input method learns.
    int imCursor = 0;
    int imAnchor = 0;
    QString imSurrounding;
    QString imSelection;
    QRect imCursorRectangle;

    bool operator==(const State &) const = default;
};

QString describe(const State &state)
{
    const QRect &rectangle = state.imCursorRectangle;
    return QStringLiteral("text \"%1\", caret %2, selection from %3 \"%4\", undo %5, redo %6; "
                          "input method: caret %7, anchor %8, \"%9\", \"%10\", %11,%12 %13x%14")
        .arg(state.text)
        .arg(state.cursor)
        .arg(state.selectionStart)
        .arg(state.selected)
        .arg(state.undo)
        .arg(state.redo)
        .arg(state.imCursor)
        .arg(state.imAnchor)
        .arg(state.imSurrounding, state.imSelection)
        .arg(rectangle.x())
        .arg(rectangle.y())
        .arg(rectangle.width())
        .arg(rectangle.height());
}

template <typename Box>
State stateOf(const Box &box)
{
    return { box.text(), box.cursorPosition(),
        box.hasSelectedText() ? box.selectionStart() : box.cursorPosition(), box.selectedText(),
        box.isUndoAvailable(), box.isRedoAvailable(),
        box.inputMethodQuery(Qt::ImCursorPosition).toInt(),
        box.inputMethodQuery(Qt::ImAnchorPosition).toInt(),
        box.inputMethodQuery(Qt::ImSurroundingText).toString(),
        box.inputMethodQuery(Qt::ImCurrentSelection).toString(),
        box.inputMethodQuery(Qt::ImCursorRectangle).toRect() };
}

// A point in the first quarter of character index, or in its middle, as the text box lays it
// out; the line edit, of the same size and font, draws it at the same place.
QPoint pointAt(const TextBox &layout, int index, bool nearLeft)
{
    const QRect character = layout.characterRect(index);
    const QPoint middle = character.center();
    return nearLeft ? QPoint(character.left() + character.width() / 4, middle.y()) : middle;
}

void sendMouse(QWidget *box, QEvent::Type type, QPoint point, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, point, box->mapToGlobal(point),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
    QApplication::sendEvent(box, &event);
}

// One step of a sequence: "type:text" types the text, "click:N", "shiftclick:N" and
// "doubleclick:N" press the mouse at character N, "drag:N-M" presses at N and lets go at M,
// "dragpast:N-M" presses at N and lets go M pixels right of the box,
// anything else is a key sequence.
void perform(QWidget *box, const QString &step, const TextBox &layout)
{
    const qsizetype colon = step.indexOf(QLatin1Char(':'));
    const QString command = colon > 0 ? step.left(colon) : QString();
    const QString argument = step.mid(colon + 1);
    if (command == QLatin1String("type")) {
        for (const QChar c : argument)
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), {});
    } else if (command == QLatin1String("click")) {
        QTest::mouseClick(box, Qt::LeftButton, {}, pointAt(layout, argument.toInt(), true));
    } else if (command == QLatin1String("shiftclick")) {
        QTest::mouseClick(
            box, Qt::LeftButton, Qt::ShiftModifier, pointAt(layout, argument.toInt(), true));
    } else if (command == QLatin1String("drag")) {
        const QPoint from = pointAt(layout, argument.section(QLatin1Char('-'), 0, 0).toInt(), true);
        const QPoint to = pointAt(layout, argument.section(QLatin1Char('-'), 1, 1).toInt(), true);
        sendMouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton);
        sendMouse(box, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        sendMouse(box, QEvent::MouseMove, to, Qt::LeftButton);
        sendMouse(box, QEvent::MouseButtonRelease, to, Qt::NoButton);
    } else if (command == QLatin1String("dragpast")) {
        // Pressed at character N, the mouse goes beyond the box's right edge by M pixels.
        const QPoint from = pointAt(layout, argument.section(QLatin1Char('-'), 0, 0).toInt(), true);
        const QPoint to(box->width() + argument.section(QLatin1Char('-'), 1, 1).toInt(), from.y());
        sendMouse(box, QEvent::MouseButtonPress, from, Qt::LeftButton);
        sendMouse(box, QEvent::MouseMove, to, Qt::LeftButton);
        sendMouse(box, QEvent::MouseButtonRelease, to, Qt::NoButton);
    } else if (command == QLatin1String("doubleclick")) {
        QTest::mouseDClick(box, Qt::LeftButton, {}, pointAt(layout, argument.toInt(), false));
    } else {
        QTest::keySequence(box, QKeySequence(step));
    }
}

template <typename Box>
std::unique_ptr<Box> shownBox(const QString &text)
{
    auto box = std::make_unique<Box>();
    box->resize(344, 30);
    if constexpr (std::is_same_v<Box, QLineEdit>)
        box->setMaxLength(std::numeric_limits<int>::max());
    box->setText(text);
    box->show();
    if (!QTest::qWaitForWindowExposed(box.get()))
        qFatal("the box is not exposed");
    box->setFocus();
    return box;
}

// What a screen reader learns of a box.
QStringList accessibleStateOf(QWidget *box)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box);
    QAccessibleTextInterface *text = accessible->textInterface();
    const QAccessible::State state = accessible->state();
    int start = -1;
    int end = -1;
    if (text->selectionCount() > 0)
        text->selection(0, &start, &end);
    int wordStart = 0;
    int wordEnd = 0;
    // Not at the caret: the line edit's answer at the end of its text never comes.
    const QString word = text->textAtOffset(7, QAccessible::WordBoundary, &wordStart, &wordEnd);
    return { QString::number(accessible->role()), accessible->text(QAccessible::Name),
        accessible->text(QAccessible::Value), QString::number(text->characterCount()),
        QString::number(text->cursorPosition()),
        QStringLiteral("%1 selections %2-%3").arg(text->selectionCount()).arg(start).arg(end),
        QStringLiteral("word %1-%2 \"%3\"").arg(wordStart).arg(wordEnd).arg(word),
        // Only one of the two has the focus.
        QStringLiteral("editable %1 selectable %2 focusable %3 read-only %4")
            .arg(state.editable)
            .arg(state.selectableText)
            .arg(state.focusable)
            .arg(state.readOnly),
        QString::number(accessible->editableTextInterface() != nullptr) };
}

// The entries of the box's context menu, each with its state.
template <typename Box>
QStringList menuOf(Box &box)
{
    const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries << (action->isSeparator()
                ? QStringLiteral("-")
                : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return entries;
}

// A text of length code units made of unit again and again.
QString repeated(const QString &unit, qsizetype length)
{
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += QStringView(unit).left(length - text.size());
    return text;
}

// The corpus of the drawing test: a unit of each kind of text, repeated to every length.
struct Script
{
    const char *name;
    QString unit;
};

QList<Script> scripts()
{
    return {
        { "german", QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln, \u201Ehier\u201C! ") },
        { "hebrew",
            QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, "
                           u"\u05D6\u05D4 \u05D8\u05E7\u05E1\u05D8 "
                           u"\u05D1\u05E2\u05D1\u05E8\u05D9\u05EA! ") },
        { "arabic",
            QStringLiteral(u"\u0645\u0631\u062D\u0628\u0627 "
                           u"\u0628\u0627\u0644\u0639\u0627\u0644\u0645\u060C "
                           u"\u0647\u0630\u0627 \u0646\u0635 \u0639\u0631\u0628\u064A. ") },
        // Left-to-right first, then runs of both directions with numbers and brackets.
        { "mixed",
            QStringLiteral(u"Hallo \u05E9\u05DC\u05D5\u05DD 123 (world) "
                           u"\u0645\u0631\u062D\u0628\u0627 4.5! ") },
        { "mixed-rtl-first",
            QStringLiteral(u"\u05E9\u05DC\u05D5\u05DD Welt 42, "
                           u"\u05E2\u05D5\u05DC\u05DD [ok] ") },
        { "heavy-marks",
            QStringLiteral(u"a\u0301\u0302\u0303\u0304\u0305\u0306\u0307\u0308"
                           u"\u0309\u030A\u030B\u030C\u030D\u030E\u030F\u0310"
                           u"\u0311\u0312\u0313\u0314\u0315\u0316\u0317\u0318"
                           u"\u0319\u031A\u031B\u031C\u031D\u031E ") },
        { "devanagari",
            QStringLiteral(u"\u0939\u093F\u0928\u094D\u0926\u0940 "
                           u"\u092E\u0947\u0902 \u0932\u093F\u0916\u093E "
                           u"\u0915\u094D\u0937 ") },
        // The emoji stands within a word: at a text's end, Qt's line edit would step into it.
        { "thai-emoji",
            QStringLiteral(u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 "
                           u"\u0E2A\u0E27\u0E31\U0001F600\u0E2A\u0E14\u0E35 ") },
        { "cjk",
            QStringLiteral(u"\u4E2D\u6587\u6587\u672C\uFF0C\u65E5\u672C\u8A9E\u306E"
                           u"\u30C6\u30AD\u30B9\u30C8\u3002") },
        // A family joined by ZWJ, a flag, a skin tone and a flag of tag characters.
        { "emoji-sequences",
            QStringLiteral(u"\U0001F468\u200D\U0001F469\u200D\U0001F467 "
                           u"\U0001F1E9\U0001F1EA \U0001F44D\U0001F3FD "
                           u"\U0001F3F4\U000E0067\U000E0062\U000E0065"
                           u"\U000E006E\U000E0067\U000E007F ") },
        { "tabs", QStringLiteral(u"a\tbc\tdef\tghij\t") },
        { "controls", QStringLiteral(u"a\u0001b\u007Fc\u2028d\u200Be\u0085f ") },
        { "lone-surrogates",
            QStringLiteral(u"a\xD800"
                           u"b\xDC00"
                           u"c\xDBFF"
                           u" ") },
    };
}

// The box as it is drawn, with the caret when it has the focus: its window is made the active
// one, so that neither box loses its selection to the other.
QImage drawnWithFocus(QWidget *box)
{
    box->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(box->window()))
        return {};
    box->setFocus();
    return box->grab().toImage();
}

// Where the caret and the selection are, and where the input method sees the caret.
struct Caret
{
    qsizetype cursor = 0;
    qsizetype selectionStart = 0;
    qsizetype selectionEnd = 0;
    QRect rectangle;

    // The same, or, with slack, with the caret up to a pixel to either side.
    bool matches(const Caret &other, bool slack) const
    {
        const int dx = rectangle.x() - other.rectangle.x();
        return cursor == other.cursor && selectionStart == other.selectionStart
            && selectionEnd == other.selectionEnd
            && (slack ? std::abs(dx) <= 1 && rectangle.translated(-dx, 0) == other.rectangle
                      : rectangle == other.rectangle);
    }
    QString described() const
    {
        return QStringLiteral("caret %1, selection %2-%3, caret rectangle %4,%5 %6x%7")
            .arg(cursor)
            .arg(selectionStart)
            .arg(selectionEnd)
            .arg(rectangle.x())
            .arg(rectangle.y())
            .arg(rectangle.width())
            .arg(rectangle.height());
    }
};

template <typename Box>
Caret caretOf(const Box &box)
{
    const bool selected = box.hasSelectedText();
    return { box.cursorPosition(), selected ? box.selectionStart() : box.cursorPosition(),
        selected ? box.selectionEnd() : box.cursorPosition(),
        box.inputMethodQuery(Qt::ImCursorRectangle).toRect() };
}

// The leftmost column in which two pictures differ, or -1.
int firstDifferentColumn(const QImage &one, const QImage &other)
{
    if (one.size() != other.size())
        return 0;
    for (int x = 0; x < one.width(); ++x) {
        for (int y = 0; y < one.height(); ++y) {
            if (one.pixel(x, y) != other.pixel(x, y))
                return x;
        }
    }
    return -1;
}

// The rows of a long comparison that this run takes: UTF8K_TEST_SHARD "K/N" takes every N-th
// row from the K-th (counted from 0), so that ctest runs the parts side by side; without it (or
// with a setting it cannot read), every row.
class Shard
{
public:
    Shard()
    {
        const QStringList parts = qEnvironmentVariable("UTF8K_TEST_SHARD").split(QLatin1Char('/'));
        bool whichRead = false;
        bool countRead = false;
        if (parts.size() == 2) {
            m_which = parts.at(0).toInt(&whichRead);
            m_count = parts.at(1).toInt(&countRead);
        }
        if (!whichRead || !countRead || m_count < 1 || m_which < 0 || m_which >= m_count) {
            m_which = 0;
            m_count = 1;
        }
    }

    // Whether the next row is this run's.
    bool takes() { return m_row++ % m_count == m_which; }

private:
    int m_which = 0;
    int m_count = 1;
    int m_row = 0;
};

} // namespace

class TextBoxLineEditTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QGuiApplication::clipboard()->setText(QStringLiteral("[x]")); }
    void sameAsTheLineEdit_data();
    void sameAsTheLineEdit();
    void keysOfTheBoxOverrideTheWindowsShortcuts_data();
    void keysOfTheBoxOverrideTheWindowsShortcuts();
    void inputMethodAsOnTheLineEdit_data();
    void inputMethodAsOnTheLineEdit();
    void dropAsOnTheLineEdit_data();
    void dropAsOnTheLineEdit();
    void tabFocusAsTheLineEdits();
    void accessibleAsTheLineEdit_data();
    void accessibleAsTheLineEdit();
    void contextMenuAsTheLineEdits_data();
    void contextMenuAsTheLineEdits();
    void drawnAsTheLineEdit_data();
    void drawnAsTheLineEdit();
};

void TextBoxLineEditTest::sameAsTheLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps"); // separated by "|"

    const QString prose = QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln, \u201Ehier\u201C!");
    const QString spaced = QStringLiteral("eins  zwei   drei");
    const QString punctuated = QStringLiteral("a.b,,c -- d_e (f) x=y");
    const QString emoji = QStringLiteral(u"a\U0001F600b\U0001F44D\U0001F3FDc");
    const QString combining = QStringLiteral(u"Cafe\u0301 na\u0308ive");

    QTest::newRow("home-and-end") << prose << QStringLiteral("Home|Right|End|Left");
    QTest::newRow("shift-home-shift-end") << prose << QStringLiteral("Left|Shift+Home|Shift+End");
    QTest::newRow("words-forward") << prose
                                   << QStringLiteral("Home|Ctrl+Right|Ctrl+Right|Ctrl+Right|"
                                                     "Ctrl+Right|Ctrl+Right|Ctrl+Right|Ctrl+Right");
    QTest::newRow("words-back") << prose
                                << QStringLiteral("Ctrl+Left|Ctrl+Left|Ctrl+Left|Ctrl+Left|"
                                                  "Ctrl+Left|Ctrl+Left|Ctrl+Left|Ctrl+Left");
    QTest::newRow("words-between-spaces")
        << spaced
        << QStringLiteral("Home|Right|Right|Right|Right|Ctrl+Right|Ctrl+Right|Left|Ctrl+Left|"
                          "Ctrl+Left|Ctrl+Left");
    QTest::newRow("words-of-punctuation")
        << punctuated
        << QStringLiteral("Home|Ctrl+Right|Ctrl+Right|Ctrl+Right|Ctrl+Right|Ctrl+Right|"
                          "Ctrl+Right|Ctrl+Right|Ctrl+Right|Ctrl+Right|Ctrl+Right|Ctrl+Left|"
                          "Ctrl+Left|Ctrl+Left|Ctrl+Left");
    QTest::newRow("words-between-control-characters")
        << QStringLiteral(u"eins\u0001zwei\u001Fdrei\uFFFCvier")
        << QStringLiteral("Home|Ctrl+Right|Ctrl+Right|Ctrl+Right|End|Ctrl+Left|Ctrl+Left|"
                          "doubleclick:6");
    QTest::newRow("select-words") << prose
                                  << QStringLiteral("Home|Ctrl+Shift+Right|Ctrl+Shift+Right|"
                                                    "Ctrl+Shift+Left|End|Ctrl+Shift+Left");
    QTest::newRow("arrow-collapses-the-selection")
        << prose << QStringLiteral("Home|Shift+Right|Shift+Right|Left|Shift+Right|Right");
    QTest::newRow("select-all-and-type") << prose << QStringLiteral("Ctrl+A|type:neu|Ctrl+Z");
    QTest::newRow("ctrl-backspace") << prose
                                    << QStringLiteral("Ctrl+Backspace|Ctrl+Backspace|"
                                                      "Ctrl+Backspace|Ctrl+Z|Ctrl+Z");
    QTest::newRow("ctrl-delete") << prose
                                 << QStringLiteral("Home|Ctrl+Del|Ctrl+Del|Ctrl+Z|Ctrl+Shift+Z");
    QTest::newRow("ctrl-delete-with-a-selection")
        << prose << QStringLiteral("Home|Shift+Right|Ctrl+Del");
    QTest::newRow("ctrl-backspace-with-a-selection")
        << prose << QStringLiteral("Shift+Left|Shift+Left|Ctrl+Backspace");
    QTest::newRow("delete-and-backspace")
        << prose << QStringLiteral("Home|Del|Del|End|Backspace|Shift+Left|Backspace|Del");
    QTest::newRow("typing-then-backspace-undo")
        << prose << QStringLiteral("type:abc|Backspace|Backspace|Ctrl+Z|Ctrl+Z|Ctrl+Y|Ctrl+Y");
    QTest::newRow("typing-after-a-move-undo")
        << prose << QStringLiteral("type:ab|Left|type:X|Ctrl+Z|Ctrl+Z|Ctrl+Shift+Z");
    QTest::newRow("delete-then-backspace-undo")
        << prose << QStringLiteral("Home|Right|Right|Del|Del|Backspace|Ctrl+Z|Ctrl+Z|Ctrl+Y");
    QTest::newRow("undo-restores-a-replaced-selection")
        << prose << QStringLiteral("Home|Shift+Right|Shift+Right|type:xy|Ctrl+Z|Ctrl+Z");
    QTest::newRow("undo-then-type-drops-redo")
        << prose << QStringLiteral("type:a|Ctrl+Z|type:b|Ctrl+Y");
    QTest::newRow("cut-and-paste") << prose
                                   << QStringLiteral("Home|Shift+Right|Shift+Right|Ctrl+X|End|"
                                                     "Ctrl+V|Ctrl+Z|Ctrl+Z");
    QTest::newRow("shift-delete-and-shift-insert")
        << prose << QStringLiteral("Shift+Left|Shift+Left|Shift+Del|Home|Shift+Ins|Ctrl+Z");
    QTest::newRow("ctrl-insert-keeps-the-text")
        << prose << QStringLiteral("Ctrl+A|Ctrl+Ins|Right|Shift+Ins");
    // Keys of the X11 keyboard scheme only.
    QTest::newRow("ctrl-k") << prose
                            << QStringLiteral("Home|Right|Right|Ctrl+K|Ctrl+V|Ctrl+Z|Ctrl+Z");
    QTest::newRow("ctrl-u") << prose << QStringLiteral("Home|Right|Ctrl+U|Ctrl+V|Ctrl+Z|Ctrl+Z");
    QTest::newRow("surrogate-pairs-by-arrows")
        << emoji
        << QStringLiteral("Home|Right|Right|Right|Right|Right|Left|Left|Shift+Left|Shift+Right");
    QTest::newRow("surrogate-pair-backspace")
        << emoji << QStringLiteral("Left|Backspace|Backspace");
    QTest::newRow("surrogate-pair-delete") << emoji << QStringLiteral("Home|Right|Del|Del");
    QTest::newRow("surrogate-pair-words") << emoji << QStringLiteral("Home|Ctrl+Right|Ctrl+Left");
    QTest::newRow("combining-marks-by-arrows")
        << combining << QStringLiteral("Home|Right|Right|Right|Right|Right|End|Left|Left");
    QTest::newRow("combining-mark-backspace")
        << combining << QStringLiteral("Home|Ctrl+Right|Left|Backspace|Backspace");
    QTest::newRow("combining-mark-delete")
        << combining << QStringLiteral("Home|Right|Right|Right|Del");
    QTest::newRow("click-and-shift-click") << prose << QStringLiteral("click:3|shiftclick:9");
    QTest::newRow("double-click-a-word") << prose << QStringLiteral("doubleclick:10");
    QTest::newRow("double-click-a-space") << spaced << QStringLiteral("doubleclick:5");
    QTest::newRow("double-click-punctuation") << punctuated << QStringLiteral("doubleclick:4");
    QTest::newRow("drag-to-select") << prose << QStringLiteral("drag:2-9|drag:12-4");
    // The selection reaches the character under the pointer, as far beyond the edge as it is.
    QTest::newRow("drag-past-the-edge")
        << prose + prose + prose << QStringLiteral("Home|dragpast:3-40|dragpast:3-150");
    QTest::newRow("drag-inside-the-selection")
        << prose << QStringLiteral("Home|Shift+Right|Shift+Right|Shift+Right|Shift+Right|click:1");
    QTest::newRow("double-click-and-type")
        << prose << QStringLiteral("doubleclick:2|type:Hallo|Ctrl+Z");
}

void TextBoxLineEditTest::sameAsTheLineEdit()
{
    QFETCH(QString, text);
    QFETCH(QString, steps);
    const auto lineEdit = shownBox<QLineEdit>(text);
    const auto box = shownBox<TextBox>(text);
    QCOMPARE(describe(stateOf(*box)), describe(stateOf(*lineEdit)));
    for (const QString &step : steps.split(QLatin1Char('|'))) {
        perform(lineEdit.get(), step, *box);
        perform(box.get(), step, *box);
        const State expected = stateOf(*lineEdit);
        const State actual = stateOf(*box);
        if (!(actual == expected))
            QFAIL(qPrintable(QStringLiteral("after %1: %2; the line edit has %3")
                                 .arg(step, describe(actual), describe(expected))));
    }
}

void TextBoxLineEditTest::keysOfTheBoxOverrideTheWindowsShortcuts_data()
{
    QTest::addColumn<QString>("key");
    for (const char *key : { "Home", "End", "Left", "Right", "Shift+Left", "Backspace", "Del",
             "Space", "A", "Shift+A", "Ctrl+Left", "Ctrl+Shift+Right", "Shift+Home", "Ctrl+A",
             "Ctrl+C", "Ctrl+V", "Ctrl+X", "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Ctrl+Backspace",
             "Ctrl+Del", "Ctrl+Home", "Ctrl+End", "Ctrl+K", "Ctrl+U", "Shift+Ins", "Ctrl+Ins",
             "Shift+Del", "Return", "Esc", "F1", "Ctrl+S", "Alt+K" })
        QTest::newRow(key) << QString::fromLatin1(key);
}

// A shortcut of the window with one of the box's keys gives way to the box, as it gives way to
// a line edit.
void TextBoxLineEditTest::keysOfTheBoxOverrideTheWindowsShortcuts()
{
    QFETCH(QString, key);
    const QKeySequence sequence(key);
    const auto shortcutCount = [&sequence](QWidget *box) {
        QWidget window;
        box->setParent(&window);
        QShortcut shortcut(sequence, &window);
        int count = 0;
        connect(&shortcut, &QShortcut::activated, [&count] { ++count; });
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return -1;
        box->setFocus();
        QTest::keySequence(box, sequence);
        box->setParent(nullptr);
        return count;
    };
    QLineEdit lineEdit(QStringLiteral("eins zwei"));
    TextBox box;
    box.setText(QStringLiteral("eins zwei"));
    const int count = shortcutCount(&box);
    if (count < 0)
        QSKIP("the window is not made active here");
    QCOMPARE(count, shortcutCount(&lineEdit));
}

// An input method's event: "preedit:text", "commit:text", "replace:start,length,text" or
// "select:start,length".
std::unique_ptr<QInputMethodEvent> inputMethodEvent(const QString &step)
{
    const QString command = step.section(QLatin1Char(':'), 0, 0);
    const QStringList arguments = step.section(QLatin1Char(':'), 1).split(QLatin1Char(','));
    if (command == QLatin1String("preedit")) {
        QTextCharFormat underlined;
        underlined.setFontUnderline(true);
        const QString preedit = arguments.value(0);
        const QList<QInputMethodEvent::Attribute> attributes {
            { QInputMethodEvent::TextFormat, 0, int(preedit.size()), underlined },
            { QInputMethodEvent::Cursor, int(preedit.size()), 1, {} }
        };
        return std::make_unique<QInputMethodEvent>(preedit, attributes);
    }
    auto event = std::make_unique<QInputMethodEvent>();
    if (command == QLatin1String("commit")) {
        event->setCommitString(arguments.value(0));
    } else if (command == QLatin1String("replace")) {
        event->setCommitString(
            arguments.value(2), arguments.value(0).toInt(), arguments.value(1).toInt());
    } else {
        event = std::make_unique<QInputMethodEvent>(QString(),
            QList<QInputMethodEvent::Attribute> { { QInputMethodEvent::Selection,
                arguments.value(0).toInt(), arguments.value(1).toInt(), {} } });
    }
    return event;
}

void TextBoxLineEditTest::inputMethodAsOnTheLineEdit_data()
{
    QTest::addColumn<QString>("steps"); // separated by "|"
    QTest::newRow("preedit-and-commit")
        << QStringLiteral(u"preedit:s|preedit:\u00DF|commit:\u00DF");
    QTest::newRow("commit-over-a-selection")
        << QStringLiteral("key:Shift+Left|key:Shift+Left|preedit:x|commit:xy");
    QTest::newRow("replace-before-the-caret") << QStringLiteral("replace:-2,2,en");
    QTest::newRow("replace-after-the-caret") << QStringLiteral("key:Home|replace:1,2,ab");
    QTest::newRow("select") << QStringLiteral("select:2,3|commit:Z");
    QTest::newRow("preedit-then-undo") << QStringLiteral("commit:ab|preedit:c|preedit:|key:Ctrl+Z");
}

void TextBoxLineEditTest::inputMethodAsOnTheLineEdit()
{
    QFETCH(QString, steps);
    const QString text = QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln");
    const auto lineEdit = shownBox<QLineEdit>(text);
    const auto box = shownBox<TextBox>(text);
    for (const QString &step : steps.split(QLatin1Char('|'))) {
        for (QWidget *each :
            { static_cast<QWidget *>(lineEdit.get()), static_cast<QWidget *>(box.get()) }) {
            if (step.startsWith(QLatin1String("key:"))) {
                perform(each, step.mid(4), *box);
            } else {
                const auto event = inputMethodEvent(step);
                QApplication::sendEvent(each, event.get());
            }
        }
        QCOMPARE(describe(stateOf(*box)), describe(stateOf(*lineEdit)));
    }
}

void TextBoxLineEditTest::dropAsOnTheLineEdit_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("at");
    QTest::newRow("caret-at-the-end") << QStringLiteral("End") << 5;
    QTest::newRow("selection-elsewhere") << QStringLiteral("Home|Shift+Right|Shift+Right") << 7;
    QTest::newRow("on-the-selection") << QStringLiteral("Home|Shift+Right|Shift+Right") << 1;
}

// Text dragged in from another program.
void TextBoxLineEditTest::dropAsOnTheLineEdit()
{
    QFETCH(QString, steps);
    QFETCH(int, at);
    const QString text = QStringLiteral("links rechts");
    const auto lineEdit = shownBox<QLineEdit>(text);
    const auto box = shownBox<TextBox>(text);
    const QPoint point = pointAt(*box, at, true);
    for (QWidget *each :
        { static_cast<QWidget *>(lineEdit.get()), static_cast<QWidget *>(box.get()) }) {
        for (const QString &step : steps.split(QLatin1Char('|')))
            perform(each, step, *box);
        QMimeData data;
        data.setText(QStringLiteral("Mitte"));
        QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(each, &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(each, &move);
        QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(each, &drop);
        QVERIFY(drop.isAccepted());
    }
    QCOMPARE(describe(stateOf(*box)), describe(stateOf(*lineEdit)));
    QTest::keySequence(lineEdit.get(), QKeySequence(QKeySequence::Undo));
    QTest::keySequence(box.get(), QKeySequence(QKeySequence::Undo));
    QCOMPARE(describe(stateOf(*box)), describe(stateOf(*lineEdit)));
}

void TextBoxLineEditTest::tabFocusAsTheLineEdits()
{
    const auto statesOnTheWay = [](QWidget *box) {
        QWidget window;
        auto *before = new QPushButton(QStringLiteral("vorher"), &window);
        box->setParent(&window);
        auto *after = new QPushButton(QStringLiteral("nachher"), &window);
        QWidget::setTabOrder(before, box);
        QWidget::setTabOrder(box, after);
        window.show();
        window.activateWindow();
        QStringList states;
        if (!QTest::qWaitForWindowActive(&window))
            return states;
        before->setFocus();
        const auto state = [box] {
            if (auto *lineEdit = qobject_cast<QLineEdit *>(box))
                return describe(stateOf(*lineEdit));
            return describe(stateOf(*static_cast<TextBox *>(box)));
        };
        QTest::keyClick(before, Qt::Key_Tab);
        states << state();
        QTest::keyClick(box, Qt::Key_Tab);
        states << state();
        QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        states << state();
        QTest::keyClick(box, Qt::Key_End);
        QTest::mouseClick(after, Qt::LeftButton);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 2));
        states << state() << QString::number(box->hasFocus());
        box->setParent(nullptr);
        return states;
    };
    QLineEdit lineEdit(QStringLiteral("eins zwei"));
    TextBox box;
    box.setText(QStringLiteral("eins zwei"));
    const QStringList states = statesOnTheWay(&box);
    if (states.isEmpty())
        QSKIP("the window is not made active here");
    QCOMPARE(states, statesOnTheWay(&lineEdit));
}

void TextBoxLineEditTest::accessibleAsTheLineEdit_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("caret-at-the-end") << QStringLiteral("End");
    QTest::newRow("caret-in-a-word") << QStringLiteral("Home|Right|Right");
    QTest::newRow("selection") << QStringLiteral("Home|Shift+Right|Shift+Right|Shift+Right");
    QTest::newRow("everything") << QStringLiteral("Ctrl+A");
    QTest::newRow("typed") << QStringLiteral("type:ab");
}

void TextBoxLineEditTest::accessibleAsTheLineEdit()
{
    QFETCH(QString, steps);
    const QString text = QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln");
    const auto lineEdit = shownBox<QLineEdit>(text);
    const auto box = shownBox<TextBox>(text);
    lineEdit->setAccessibleName(QStringLiteral("Kasten"));
    box->setAccessibleName(QStringLiteral("Kasten"));
    for (const QString &step : steps.split(QLatin1Char('|'))) {
        perform(lineEdit.get(), step, *box);
        perform(box.get(), step, *box);
    }
    QCOMPARE(accessibleStateOf(box.get()), accessibleStateOf(lineEdit.get()));
}

void TextBoxLineEditTest::contextMenuAsTheLineEdits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("clipboard");
    const QString text = QStringLiteral("eins zwei");
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("[x]");
    QTest::newRow("caret") << text << QStringLiteral("Home") << QStringLiteral("[x]");
    QTest::newRow("selection") << text << QStringLiteral("Shift+Left") << QStringLiteral("[x]");
    QTest::newRow("all-selected") << text << QStringLiteral("Ctrl+A") << QStringLiteral("[x]");
    QTest::newRow("after-typing") << text << QStringLiteral("type:a") << QStringLiteral("[x]");
    QTest::newRow("after-an-undo") << text << QStringLiteral("type:a|Ctrl+Z") << QString();
}

void TextBoxLineEditTest::contextMenuAsTheLineEdits()
{
    QFETCH(QString, text);
    QFETCH(QString, steps);
    QFETCH(QString, clipboard);
    QGuiApplication::clipboard()->setText(clipboard);
    const auto lineEdit = shownBox<QLineEdit>(text);
    const auto box = shownBox<TextBox>(text);
    for (const QString &step : steps.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        perform(lineEdit.get(), step, *box);
        perform(box.get(), step, *box);
    }
    QCOMPARE(menuOf(*box), menuOf(*lineEdit));
    QGuiApplication::clipboard()->setText(QStringLiteral("[x]"));
}

void TextBoxLineEditTest::drawnAsTheLineEdit_data()
{
    Shard shard;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps"); // separated by "|"
    // What the line edit holds: the whole text, or, where its line would be wider than the
    // line edit can place glyphs (2^23 pixels, beyond which it draws them off their
    // characters), the part at the end or at the start that the steps keep in view.
    QTest::addColumn<qsizetype>("shownFrom");
    QTest::addColumn<qsizetype>("shownLength");
    const QFontMetricsF metrics(TextBox().font());
    constexpr qsizetype part = 10'000;
    for (const Script &script : scripts()) {
        for (const qsizetype length : { 100, 10'000 }) {
            if (shard.takes())
                QTest::addRow("%s-%lld", script.name, static_cast<long long>(length))
                    << repeated(script.unit, length)
                    << QStringLiteral("Home|End|Left|Left|Ctrl+Left|Shift+Left|Home|Right|Right|"
                                      "Ctrl+Right|Shift+Ctrl+Right")
                    << qsizetype { 0 } << length;
        }
        // Under an emulator (a cross build's tests) a row of a million characters takes
        // minutes: those rows are compared where the tests run natively.
        if (qEnvironmentVariableIsSet("UTF8K_TEST_EMULATOR"))
            continue;
        // Fewer steps at a million characters, where each costs the line edit a second.
        constexpr qsizetype million = 1'000'000;
        const QString text = repeated(script.unit, million);
        const bool tooWide =
            metrics.horizontalAdvance(script.unit) * double(million / script.unit.size())
            > double(1 << 23);
        if (shard.takes())
            QTest::addRow("%s-1000000-end", script.name)
                << text << QStringLiteral("End|Left|Ctrl+Left|Shift+Left|Shift+Ctrl+Left")
                << (tooWide ? million - part : 0) << (tooWide ? part : million);
        if (shard.takes())
            QTest::addRow("%s-1000000-home", script.name)
                << text << QStringLiteral("Home|Right|Ctrl+Right|Shift+Right|Shift+Ctrl+Right")
                << qsizetype { 0 } << (tooWide ? part : million);
    }
    const QList<Script> all = scripts();
    // Typed across the length that the box lays out whole, and back.
    if (shard.takes())
        QTest::addRow("across-the-whole-line-german")
            << repeated(all.at(0).unit, window::LineLayout::wholeLineLength - 1)
            << QStringLiteral("End|type:ab|Left|type:c|Backspace|Backspace|Home|End")
            << qsizetype { 0 } << window::LineLayout::wholeLineLength - 1;
    if (shard.takes())
        QTest::addRow("across-the-whole-line-hebrew")
            << repeated(all.at(1).unit, window::LineLayout::wholeLineLength - 1)
            << QStringLiteral("End|Ctrl+Right|type:ab|Left|type:c|Backspace|Backspace|Home|End")
            << qsizetype { 0 } << window::LineLayout::wholeLineLength - 1;
    // Where text goes at the end in view, the text moves back until it fills the box again: at
    // the right for left-to-right text, at the start of right-to-left text.
    for (const qsizetype length : { 300, 20'000 }) {
        if (shard.takes())
            QTest::addRow("shrinking-german-%lld", static_cast<long long>(length))
                << repeated(all.at(0).unit, length)
                << QStringLiteral("End|Shift+Ctrl+Left|Shift+Ctrl+Left|Shift+Ctrl+Left|Del|"
                                  "Backspace|Backspace")
                << qsizetype { 0 } << length;
        if (shard.takes())
            QTest::addRow("shrinking-hebrew-%lld", static_cast<long long>(length))
                << repeated(all.at(1).unit, length)
                << QStringLiteral(
                       "Home|Shift+Ctrl+Left|Shift+Ctrl+Left|Shift+Ctrl+Left|Del|Del|Del")
                << qsizetype { 0 } << length;
    }
}

// Pixels and caret as the line edit has them, for every kind of text at every length: at Home,
// at End and on the way there by arrow and word keys.
void TextBoxLineEditTest::drawnAsTheLineEdit()
{
    QFETCH(QString, text);
    QFETCH(QString, steps);
    QFETCH(qsizetype, shownFrom);
    QFETCH(qsizetype, shownLength);
    const auto lineEdit = shownBox<QLineEdit>(text.mid(shownFrom, shownLength));
    const auto box = shownBox<TextBox>(text);
    if (drawnWithFocus(lineEdit.get()).isNull() || drawnWithFocus(box.get()).isNull())
        QSKIP("a window cannot be made the active one here");
    const auto compare = [&](const QString &step) -> QString {
        // Beyond the length the box lays out whole, it lays out windows of the line, whose
        // glyphs stand up to a pixel from where the whole line puts them.
        const bool windowed = box->text().size() > window::LineLayout::wholeLineLength;
        const QImage expected = drawnWithFocus(lineEdit.get());
        Caret expectedCaret = caretOf(*lineEdit);
        expectedCaret.cursor += shownFrom;
        expectedCaret.selectionStart += shownFrom;
        expectedCaret.selectionEnd += shownFrom;
        const QImage actual = drawnWithFocus(box.get());
        const Caret actualCaret = caretOf(*box);
        if (!actualCaret.matches(expectedCaret, windowed))
            return QStringLiteral("after %1: %2; the line edit has %3")
                .arg(step, actualCaret.described(), expectedCaret.described());
        const double difference = windowed ? pictures::differenceUpToAPixel(actual, expected) : 0;
        const int column = windowed ? -1 : firstDifferentColumn(actual, expected);
        if (column >= 0 || difference > 0.005) {
            const QString name = QDir::temp().filePath(
                QStringLiteral("%1-%2").arg(QString::fromLatin1(QTest::currentDataTag()), step));
            actual.save(name + QStringLiteral("-box.png"));
            expected.save(name + QStringLiteral("-line-edit.png"));
            return QStringLiteral("after %1 the pictures differ from x = %2 on, in %3 of the "
                                  "pixels (%4-*.png)")
                .arg(step)
                .arg(column)
                .arg(difference)
                .arg(name);
        }
        return QString();
    };
    // A part of the text has its caret elsewhere until the first step.
    QString failure = shownLength == text.size() ? compare(QStringLiteral("start")) : QString();
    for (const QString &step : steps.split(QLatin1Char('|'))) {
        if (!failure.isEmpty())
            break;
        perform(lineEdit.get(), step, *box);
        // Where the line edit holds a part, the part's ends are no boundaries of the text (a
        // word of Chinese without spaces goes on beyond them): a step that stops there in the
        // line edit ends the comparison.
        const qsizetype reached = lineEdit->cursorPosition();
        if ((reached == 0 && shownFrom > 0)
            || (reached == shownLength && shownFrom + shownLength < text.size()))
            break;
        perform(box.get(), step, *box);
        failure = compare(step);
    }
    if (!failure.isEmpty())
        QFAIL(qPrintable(failure));
}

QTEST_MAIN(TextBoxLineEditTest)
#include "text_box_line_edit_test.moc"
