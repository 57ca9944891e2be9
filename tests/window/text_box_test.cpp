// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

// The text box driven as a user drives it, with short texts and with a million characters:
// selections by keyboard and mouse, clipboard, undo and redo, input methods, drag and drop,
// the accessible text, and a view that shows the part of the text where the caret is.
#include "pictures.h"
#include "window/text_box.h"
#include "window/undo_history.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

using window::TextBox;
using window::UndoHistory;

namespace {

// Both lengths used below, 40 and this one, leave 4 when divided by 6, so either text ends in a
// cut word of four letters with no space after it.
constexpr qsizetype million = 1'000'000;

// Words of five letters and a space: "Wort0 Wort1 ..." cut to length.
QString words(qsizetype length)
{
    QString text;
    text.reserve(length + 6);
    for (int i = 0; text.size() < length; ++i)
        text += QStringLiteral(u"W\u00F6rt%1 ").arg(i % 10);
    text.truncate(length);
    return text;
}

// Every box gets the same fixed size, so that pictures of two boxes can be compared and a long
// text cannot fit. The caller owns the box, which has no parent.
std::unique_ptr<TextBox> shownBox(const QString &text)
{
    auto box = std::make_unique<TextBox>();
    box->resize(344, 57);
    box->setAccessibleName(QStringLiteral("Kasten"));
    box->setText(text);
    box->show();
    // Mouse positions, character rectangles and pictures need a laid-out window, so a box that
    // never appears ends the whole run rather than one test.
    if (!QTest::qWaitForWindowExposed(box.get()))
        qFatal("the box is not exposed");
    return box;
}

// A text offered by another program that cannot be fetched for lack of memory.
class UnfetchableText : public QMimeData
{
public:
    // Naming text/plain makes the data look like ordinary text to whoever asks for its formats.
    // The failure comes only when the text itself is read.
    QStringList formats() const override { return { QStringLiteral("text/plain") }; }
    bool hasFormat(const QString &format) const override { return formats().contains(format); }

protected:
    // QMimeData::text() ends up here, so the exception passes through the reader just as a failed
    // allocation during a real transfer would.
    QVariant retrieveData(const QString &, QMetaType) const override { throw std::bad_alloc(); }
};

// Focus is taken away first, because a blinking caret or a focus mark could make two otherwise
// equal boxes differ from one moment to the next.
QImage imageOf(TextBox *box)
{
    box->clearFocus();
    return box->grab().toImage();
}

constexpr char preeditOption[] = "--preedit-with-ranges";

// Ranges of an input method's preedit "abcde", as a child process gets them: the attribute's
// type (QInputMethodEvent::AttributeType), start and length, three numbers a range.
QList<QInputMethodEvent::Attribute> preeditAttributes(const QStringList &numbers)
{
    QList<QInputMethodEvent::Attribute> attributes;
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    for (qsizetype i = 0; i + 2 < numbers.size(); i += 3) {
        const auto type = static_cast<QInputMethodEvent::AttributeType>(numbers.at(i).toInt());
        attributes.append({ type, numbers.at(i + 1).toInt(), numbers.at(i + 2).toInt(),
            type == QInputMethodEvent::TextFormat ? QVariant(underlined) : QVariant() });
    }
    return attributes;
}

// The child: a box with a preedit text whose ranges an input method gave, painted. It prints
// the box's text once it has painted.
int paintPreeditWithRanges(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const auto box = shownBox(QStringLiteral("Text"));
    box->setFocus();
    QInputMethodEvent event(QStringLiteral("abcde"),
        preeditAttributes(QString::fromLatin1(argv[2]).split(QLatin1Char(' '))));
    QApplication::sendEvent(box.get(), &event);
    (void)box->grab();
    (void)box->inputMethodQuery(Qt::ImCursorRectangle);
    std::printf("%s\n", qPrintable(box->text()));
    return 0;
}

} // namespace

class TextBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void keysSelect_data();
    void keysSelect();
    void clipboardKeys_data();
    void clipboardKeys();
    void pasteUndoAndRedoInALongBox();
    void typingIsOneUndoStepUntilTheCaretMovesOrTheKeyChanges();
    void mousePutsTheCaretAndDoubleClickSelectsAWord_data();
    void mousePutsTheCaretAndDoubleClickSelectsAWord();
    void showsThePartWhereTheCaretIs_data();
    void showsThePartWhereTheCaretIs();
    void accessibleTextIsTheWholeText();
    void inputMethodPreeditsAndCommits();
    void pressAndMoveSelectWhereverThePressIs_data();
    void pressAndMoveSelectWhereverThePressIs();
    void droppedTextIsInsertedWhereItFalls();
    void contextMenuActsOnTheSelection();
    void selectionIsTheXSelection();
    void inputMethodSelectsInTheSurroundingText_data();
    void inputMethodSelectsInTheSurroundingText();
    void surroundingTextHoldsWholeCharacters_data();
    void surroundingTextHoldsWholeCharacters();
    void preeditRangesAreClipped_data();
    void preeditRangesAreClipped();
    void selectionsFromOutsideAreClipped_data();
    void selectionsFromOutsideAreClipped();
    void caretNeverSplitsASurrogatePair_data();
    void caretNeverSplitsASurrogatePair();
    void textThatDoesNotFitLeavesTheBoxAsItWas();
    void historyDropsItsOldestSteps_data();
    void historyDropsItsOldestSteps();
    void historyCountsWhatTheHeapHolds();
    void historyKeepsRedoInOrder();
};

void TextBoxTest::keysSelect_data()
{
    // Qt Test checks the type of each value against its column. The 0LL and 6LL in the rows below
    // are there because qsizetype is a long long on 64-bit systems, and a plain 0 would be an int.
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<QString>("keys"); // space-separated, as QKeySequence reads them
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("end");

    // Windows' keyboard scheme, the one without a key to delete to the end of the line, lets an
    // arrow key move on from the caret rather than end the selection at its edge.
    const bool collapses = !QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty();
    // Home and two Shift+Right select 0 to 2. Right then either ends the selection at its edge, 2,
    // or moves on from the caret to 3. Start and end are expected to be equal, as a box without a
    // selection reports the caret for both.
    const qsizetype afterTwo = collapses ? 2 : 3;
    for (const qsizetype length : { qsizetype { 40 }, million }) {
        const char *size = length == million ? "million" : "short";
        QTest::addRow("%s-select-all", size) << length << QStringLiteral("Ctrl+A") << 0LL << length;
        QTest::addRow("%s-home-shift-end", size)
            << length << QStringLiteral("Home Shift+End") << 0LL << length;
        QTest::addRow("%s-end-shift-home", size)
            << length << QStringLiteral("End Shift+Home") << 0LL << length;
        QTest::addRow("%s-three-back-from-the-end", size)
            << length << QStringLiteral("End Shift+Left Shift+Left Shift+Left") << length - 3
            << length;
        // A step by word goes past the space to the start of the next word: five letters and a
        // space make 6.
        QTest::addRow("%s-first-word", size)
            << length << QStringLiteral("Home Ctrl+Shift+Right") << 0LL << 6LL;
        // The last word is cut, so going back one word covers only the remainder: for 40
        // characters 40 % 6 is 4 and the selection starts at 36, for a million at 999,996. A
        // remainder of 0 would mean a whole last word with its space, hence the 6.
        QTest::addRow("%s-word-before-the-end", size)
            << length << QStringLiteral("End Ctrl+Shift+Left")
            << length - (length % 6 ? length % 6 : 6) << length;
        QTest::addRow("%s-right-after-a-selection-collapses", size)
            << length << QStringLiteral("Home Shift+Right Shift+Right Right") << afterTwo
            << afterTwo;
    }
}

void TextBoxTest::keysSelect()
{
    QFETCH(qsizetype, length);
    QFETCH(QString, keys);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, end);
    const QString text = words(length);
    const auto box = shownBox(text);
    box->setFocus();
    // Each key goes to the box as a press of its own, in order, so the selection builds up from
    // the caret that the key before it left.
    for (const QString &key : keys.split(QLatin1Char(' ')))
        QTest::keySequence(box.get(), QKeySequence(key));
    QCOMPARE(box->selectionStart(), start);
    QCOMPARE(box->selectionEnd(), end);
    // The selected text must match the positions in the whole text, so a box that counted from the
    // start of the visible part would fail here. With start equal to end both sides are empty.
    QVERIFY(box->selectedText() == text.mid(start, end - start));
    QVERIFY(box->text() == text);
}

void TextBoxTest::clipboardKeys_data()
{
    // The columns hold the keys, then the text of the box and the text of the clipboard expected
    // after the last key.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");
    const QString text = QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln");

    QTest::newRow("ctrl-c") << QStringLiteral("Ctrl+A Ctrl+C") << text << text;
    QTest::newRow("ctrl-insert") << QStringLiteral("Ctrl+A Ctrl+Ins") << text << text;
    QTest::newRow("ctrl-x") << QStringLiteral("Ctrl+A Ctrl+X") << QString() << text;
    QTest::newRow("shift-delete") << QStringLiteral("Ctrl+A Shift+Del") << QString() << text;
    QTest::newRow("ctrl-v") << QStringLiteral("End Ctrl+V") << text + QStringLiteral("[x]")
                            << QStringLiteral("[x]");
    QTest::newRow("shift-insert") << QStringLiteral("Home Shift+Ins")
                                  << QStringLiteral("[x]") + text << QStringLiteral("[x]");
    // The selected text goes and the pasted text takes its place, so nothing of the old text is
    // left before or after "[x]".
    QTest::newRow("paste-replaces-the-selection")
        << QStringLiteral("Ctrl+A Ctrl+V") << QStringLiteral("[x]") << QStringLiteral("[x]");
}

void TextBoxTest::clipboardKeys()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    // The clipboard starts with a text the box does not contain. The copy and cut rows thus show
    // that it was overwritten, and the paste rows that pasting leaves it alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("[x]"));
    const auto box = shownBox(QStringLiteral(u"Gr\u00FC\u00DFe aus K\u00F6ln"));
    for (const QString &key : keys.split(QLatin1Char(' ')))
        QTest::keySequence(box.get(), QKeySequence(key));
    QCOMPARE(box->text(), text);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

void TextBoxTest::pasteUndoAndRedoInALongBox()
{
    const QString text = words(million);
    const auto box = shownBox(text);
    // The spy is set up after the box has its text, so that the first setText is not among the
    // changes counted.
    QSignalSpy changes(box.get(), &TextBox::textChanged);
    QGuiApplication::clipboard()->setText(QStringLiteral(u"\u00C4rger"));
    box->setCursorPosition(500'000);
    QTest::keyClick(box.get(), Qt::Key_V, Qt::ControlModifier);
    // The pasted word has five characters, so the caret is expected behind it at 500,005. Undo
    // must bring back the old caret, 500,000, as well as the old text.
    const QString pasted = text.left(500'000) + QStringLiteral(u"\u00C4rger") + text.mid(500'000);
    QVERIFY(box->text() == pasted);
    QCOMPARE(box->cursorPosition(), 500'005);

    QTest::keyClick(box.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(box->text() == text);
    QCOMPARE(box->cursorPosition(), 500'000);
    QTest::keyClick(box.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(box->text() == pasted);
    // Paste, undo and redo report one change each. A box that removed and inserted in two reported
    // steps would give a higher count.
    QCOMPARE(changes.size(), 3);

    // A key typed at the end, and taken back.
    QTest::keyClick(box.get(), Qt::Key_End);
    QTest::keyClick(box.get(), Qt::Key_X);
    QVERIFY(box->text() == pasted + QLatin1Char('x'));
    // Only the typed letter may go. If it had been merged with the redone paste, this one undo
    // would remove both.
    QTest::keyClick(box.get(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(box->text() == pasted);
}

void TextBoxTest::typingIsOneUndoStepUntilTheCaretMovesOrTheKeyChanges()
{
    // The three undos below walk back through three steps: "X" typed after the caret moved, the
    // Backspace, and "abc" typed in one run.
    const auto box = shownBox(QStringLiteral("Text"));
    QTest::keyClicks(box.get(), QStringLiteral("abc"));
    QTest::keyClick(box.get(), Qt::Key_Backspace);
    QCOMPARE(box->text(), QStringLiteral("Textab"));
    // The caret moves from 6 to 5, between "a" and "b". The move changes no text and adds no undo
    // step, but it ends the run of typing, so "X" begins a new one.
    QTest::keyClick(box.get(), Qt::Key_Left);
    QTest::keyClicks(box.get(), QStringLiteral("X"));
    QCOMPARE(box->text(), QStringLiteral("TextaXb"));
    QTest::keyClick(box.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("Textab"));
    // A Backspace after typing is a step of its own.
    QTest::keyClick(box.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("Textabc"));
    QTest::keyClick(box.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("Text"));
    // Nothing is left to undo, which also shows that the text given by setText is a starting point
    // and not a step.
    QVERIFY(!box->isUndoAvailable());
    QVERIFY(box->isRedoAvailable());
}

void TextBoxTest::mousePutsTheCaretAndDoubleClickSelectsAWord_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("short") << qsizetype { 40 };
    QTest::newRow("million") << million;
}

void TextBoxTest::mousePutsTheCaretAndDoubleClickSelectsAWord()
{
    QFETCH(qsizetype, length);
    const QString text = words(length);
    const auto box = shownBox(text);
    // The caret at the end puts the last characters in view; a word ends 6 * k characters in.
    const qsizetype wordStart = (length - 12) / 6 * 6;
    // For 40 characters wordStart is 28 / 6 * 6 = 24, for a million 999,984. At least twelve
    // characters follow it, enough for the later click at wordStart + 8.
    const QRect character = box->characterRect(wordStart + 1);
    QVERIFY(!character.isEmpty());
    // The left edge of a character is where the caret stands before it, so this click is expected
    // to give exactly the index of the character.
    QTest::mouseClick(
        box.get(), Qt::LeftButton, {}, QPoint(character.left(), character.center().y()));
    QCOMPARE(box->cursorPosition(), wordStart + 1);
    // The middle of the character lies clearly inside the word. The selection takes the five
    // letters and leaves out the space after them.
    QTest::mouseDClick(box.get(), Qt::LeftButton, {}, character.center());
    QCOMPARE(box->selectedText(), text.mid(wordStart, 5));
    QCOMPARE(box->selectionStart(), wordStart);
    // Shift and a click extend the selection from where it began.
    const QRect later = box->characterRect(wordStart + 8);
    // The fixed end is the start of the word, not the place of the double click. With 40
    // characters the selection grows from 24 to 29 into 24 to 32. The rectangle is asked for again
    // beforehand, since selecting may have scrolled the view.
    QTest::mouseClick(
        box.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(later.left(), later.center().y()));
    QCOMPARE(box->selectionStart(), wordStart);
    QCOMPARE(box->selectionEnd(), wordStart + 8);
}

void TextBoxTest::showsThePartWhereTheCaretIs_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("end") << QStringLiteral("End");
    QTest::newRow("home") << QStringLiteral("Home");
}

void TextBoxTest::showsThePartWhereTheCaretIs()
{
    QFETCH(QString, key);
    const QString text = words(million);
    const qsizetype shown = 400; // more than the box can show
    const bool atEnd = key == QStringLiteral("End");
    const auto longBox = shownBox(text);
    const auto shortBox = shownBox(atEnd ? text.right(shown) : text.left(shown));
    for (TextBox *box : { longBox.get(), shortBox.get() })
        QTest::keySequence(box, QKeySequence(key));
    // The long text is laid out in a window, whose glyphs may stand a pixel aside.
    QVERIFY(
        pictures::differenceUpToAPixel(imageOf(longBox.get()), imageOf(shortBox.get())) <= 0.005);
}

void TextBoxTest::accessibleTextIsTheWholeText()
{
    const QString text = words(million);
    const auto box = shownBox(text);
    // The selection lies almost at the end, so every position below is right only if it counts
    // from the start of the whole text. The second argument is a length: 999,990 and 5 put the
    // caret at 999,995.
    box->setSelection(999'990, 5);
    // Qt keeps the interface and deletes it with the box, so the test must not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(box.get());
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Kasten"));
    QVERIFY(accessible->text(QAccessible::Value) == text);
    QVERIFY(accessible->state().editable);
    QVERIFY(accessible->state().focusable);
    QAccessibleTextInterface *textInterface = accessible->textInterface();
    QVERIFY(textInterface);
    QCOMPARE(textInterface->characterCount(), 1'000'000);
    // The end position is exclusive: 999,990 to 1,000,000 are the last ten characters.
    QCOMPARE(textInterface->text(999'990, 1'000'000), text.right(10));
    QCOMPARE(textInterface->cursorPosition(), 999'995);
    int start = 0;
    int end = 0;
    textInterface->selection(0, &start, &end);
    QCOMPARE(start, 999'990);
    QCOMPARE(end, 999'995);
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    QVERIFY(editable);
    // An edit made through the accessible interface must reach the real text, at a position far
    // from the part in view.
    editable->insertText(0, QStringLiteral("<"));
    QVERIFY(box->text() == QLatin1Char('<') + text);
}

void TextBoxTest::inputMethodPreeditsAndCommits()
{
    const auto box = shownBox(QStringLiteral("Stra"));
    box->setFocus();
    QTest::keyClick(box.get(), Qt::Key_End);
    // Text still being composed is only displayed. Neither text() nor the surrounding text told to
    // the input method may contain it until it is committed.
    QInputMethodEvent preedit(QStringLiteral("s"), {});
    QApplication::sendEvent(box.get(), &preedit);
    QCOMPARE(box->text(), QStringLiteral("Stra"));
    QCOMPARE(box->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("Stra"));
    // The event carries a commit string and an empty preedit text, so it ends the composition and
    // inserts in one go. The "s" must vanish rather than stay in front: "Stra" and two characters
    // make six, the caret position checked below.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(u"\u00DFe"));
    QApplication::sendEvent(box.get(), &commit);
    QCOMPARE(box->text(), QStringLiteral(u"Stra\u00DFe"));
    QCOMPARE(box->inputMethodQuery(Qt::ImCursorPosition).toInt(), 6);
    // A dead key and its letter reach the box as the composed character.
    QTest::sendKeyEvent(QTest::Click, box.get(), Qt::Key_Adiaeresis, QStringLiteral(u"\u00E4"), {});
    QCOMPARE(box->text(), QStringLiteral(u"Stra\u00DFe\u00E4"));
}

void TextBoxTest::pressAndMoveSelectWhereverThePressIs_data()
{
    QTest::addColumn<QString>("selectedBy"); // "tab", or the keys
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("ctrl-a-forwards") << QStringLiteral("Ctrl+A") << 2 << 6;
    QTest::newRow("ctrl-a-backwards") << QStringLiteral("Ctrl+A") << 6 << 2;
    QTest::newRow("tab-forwards") << QStringLiteral("tab") << 2 << 6;
    QTest::newRow("shift-keys-inside") << QStringLiteral("Home Shift+End") << 3 << 5;
    QTest::newRow("nothing-selected") << QString() << 2 << 6;
}

// As in Qt's line edit with dragging off, its default: text is never dragged out of a box, so
// that a press inside a selection starts a new one.
void TextBoxTest::pressAndMoveSelectWhereverThePressIs()
{
    QFETCH(QString, selectedBy);
    QFETCH(int, from);
    QFETCH(int, to);
    const QString text = QStringLiteral("links rechts");
    const auto box = shownBox(text);
    QLineEdit lineEdit(text);
    lineEdit.resize(box->size());
    lineEdit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lineEdit));
    const auto pointAt = [&box](int index) {
        const QRect character = box->characterRect(index);
        return QPoint(character.left() + character.width() / 4, character.center().y());
    };
    for (QWidget *edit : { static_cast<QWidget *>(box.get()), static_cast<QWidget *>(&lineEdit) }) {
        edit->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(edit));
        if (selectedBy == QLatin1String("tab")) {
            edit->clearFocus();
            edit->setFocus(Qt::TabFocusReason);
        } else {
            edit->setFocus();
            for (const QString &key : selectedBy.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                QTest::keySequence(edit, QKeySequence(key));
        }
        QCOMPARE(edit->inputMethodQuery(Qt::ImCurrentSelection).toString().isEmpty(),
            selectedBy.isEmpty());
        const auto send = [edit](QEvent::Type type, QPoint point, Qt::MouseButtons buttons) {
            QMouseEvent event(type, point, edit->mapToGlobal(point),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
            QApplication::sendEvent(edit, &event);
        };
        send(QEvent::MouseButtonPress, pointAt(from), Qt::LeftButton);
        send(QEvent::MouseMove, (pointAt(from) + pointAt(to)) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, pointAt(to), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, pointAt(to), Qt::NoButton);
    }
    QCOMPARE(box->text(), text);
    QCOMPARE(box->selectedText(), lineEdit.selectedText());
    QCOMPARE(box->cursorPosition(), qsizetype { lineEdit.cursorPosition() });
    QCOMPARE(box->selectedText(), text.mid(std::min(from, to), std::abs(to - from)));
}

void TextBoxTest::droppedTextIsInsertedWhereItFalls()
{
    const auto box = shownBox(QStringLiteral("links rechts"));
    const QRect space = box->characterRect(5);
    // The left edge of the character at 5 stands for position 5, between "links" and the space.
    // Five characters dropped there put the caret at 10.
    const QPoint at(space.left(), space.center().y());
    QMimeData data;
    data.setText(QStringLiteral("Mitte"));
    // The events come in the order in which Qt delivers a drag: enter, move, drop. The box must
    // accept the first two for a real drag to go on to the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box.get(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(box.get(), &drop);
    QCOMPARE(box->text(), QStringLiteral("linksMitte rechts"));
    QCOMPARE(box->cursorPosition(), 10);
    QVERIFY(!box->hasSelectedText());
    // The whole drop is one step, so a single undo restores the text.
    box->undo();
    QCOMPARE(box->text(), QStringLiteral("links rechts"));
}

void TextBoxTest::contextMenuActsOnTheSelection()
{
    const auto box = shownBox(QStringLiteral("eins zwei"));
    // Triggers the entry with the given index and tells whether it was enabled. Each call builds a
    // new menu, so the entries show the state of the box at that moment, and the menu is deleted
    // when the call returns.
    const auto action = [&box](int index) {
        std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        QList<QAction *> actions;
        // Separators are left out of the count, so the index depends on the order of the entries
        // but not on how they are grouped.
        for (QAction *each : menu->actions()) {
            if (!each->isSeparator())
                actions << each;
        }
        // value() gives a null pointer for an index out of range, and a missing entry then counts
        // as disabled.
        QAction *chosen = actions.value(index);
        const bool enabled = chosen && chosen->isEnabled();
        if (enabled)
            chosen->trigger();
        return enabled;
    };
    // The names stand for positions in the menu, so their order must follow the order of its
    // entries.
    enum { undo, redo, cut, copy, paste, remove, selectAll };
    QVERIFY(!action(cut));
    QVERIFY(!action(undo));
    box->setSelection(0, 5);
    QVERIFY(action(copy));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("eins "));
    QVERIFY(action(remove));
    QCOMPARE(box->text(), QStringLiteral("zwei"));
    QVERIFY(action(undo));
    QCOMPARE(box->text(), QStringLiteral("eins zwei"));
    QVERIFY(action(redo));
    QCOMPARE(box->text(), QStringLiteral("zwei"));
    QVERIFY(action(selectAll));
    // With everything selected already there is nothing more to select, so the entry is expected
    // to be disabled.
    QVERIFY(!action(selectAll));
    // The copied "eins " is still on the clipboard and replaces all of "zwei", which the entry
    // before has selected.
    QVERIFY(action(paste));
    QCOMPARE(box->text(), QStringLiteral("eins "));
}

void TextBoxTest::selectionIsTheXSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("the platform has no X selection (run under xcb)");
    const QString text = words(million);
    const auto box = shownBox(text);
    box->setFocus();
    QTest::keySequence(box.get(), QKeySequence(QStringLiteral("Shift+Home")));
    // The selection may reach the clipboard only after the event loop has run, so the check is
    // repeated until it holds or the time is up.
    QTRY_VERIFY(clipboard->text(QClipboard::Selection) == text);
    // A middle click pastes the X selection where it falls.
    clipboard->setText(QStringLiteral("[x]"), QClipboard::Selection);
    // Shift+Home left the caret at the start with everything selected. End drops that selection,
    // so that the paste adds to the text instead of replacing it, and brings the last character
    // into view, where the click needs it.
    QTest::keyClick(box.get(), Qt::Key_End);
    const QRect character = box->characterRect(box->text().size() - 1);
    QTest::mouseClick(
        box.get(), Qt::MiddleButton, {}, QPoint(character.right() + 1, character.center().y()));
    QVERIFY(box->text() == text + QStringLiteral("[x]"));
}

void TextBoxTest::inputMethodSelectsInTheSurroundingText_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::newRow("short") << qsizetype { 40 };
    QTest::newRow("million") << million;
}

void TextBoxTest::inputMethodSelectsInTheSurroundingText()
{
    // An input method that reselects the word before the caret, as one that corrects it does,
    // counts in the text it was given around the caret.
    QFETCH(qsizetype, length);
    const auto box = shownBox(words(length));
    box->setFocus();
    QTest::keyClick(box.get(), Qt::Key_End);
    const QString surrounding = box->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int caret = box->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QInputMethodEvent event(QString(), { { QInputMethodEvent::Selection, caret - 5, 5, {} } });
    QApplication::sendEvent(box.get(), &event);
    QCOMPARE(box->selectedText(), surrounding.mid(caret - 5, 5));
    QCOMPARE(box->cursorPosition(), length);
}

void TextBoxTest::surroundingTextHoldsWholeCharacters_data()
{
    // Where the caret is in 400 emoji, "x" and 400 emoji: the ends of what the input method
    // sees, 512 characters before it and 1024 after that, fall inside an emoji.
    QTest::addColumn<qsizetype>("caret");
    QTest::newRow("start-inside-a-pair") << qsizetype { 1001 };
    QTest::newRow("end-inside-a-pair") << qsizetype { 600 };
    QTest::newRow("at-the-start") << qsizetype { 0 };
}

void TextBoxTest::surroundingTextHoldsWholeCharacters()
{
    QFETCH(qsizetype, caret);
    const QString emoji = QStringLiteral(u"\U0001F600").repeated(400);
    const QString text = emoji + QLatin1Char('x') + emoji;
    const auto box = shownBox(text);
    box->setCursorPosition(caret);
    const QString surrounding = box->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int at = box->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QVERIFY(surrounding.isValidUtf16());
    QVERIFY(box->inputMethodQuery(Qt::ImTextAfterCursor).toString().isValidUtf16());
    QVERIFY(box->inputMethodQuery(Qt::ImTextBeforeCursor).toString().isValidUtf16());
    // The caret's place in it is the caret's place in the text.
    QVERIFY(text.left(caret).endsWith(surrounding.left(at)));
    QVERIFY(text.mid(caret).startsWith(surrounding.mid(at)));
}

void TextBoxTest::preeditRangesAreClipped_data()
{
    QTest::addColumn<QString>("ranges");
    const int format = QInputMethodEvent::TextFormat;
    const int cursor = QInputMethodEvent::Cursor;
    const auto row = [](int type, qint64 start, qint64 length) {
        return QStringLiteral("%1 %2 %3").arg(type).arg(start).arg(length);
    };
    QTest::newRow("format-to-int-max") << row(format, 1, INT_MAX);
    QTest::newRow("format-from-int-max") << row(format, INT_MAX, INT_MAX);
    QTest::newRow("format-before-the-start") << row(format, -3, 5);
    QTest::newRow("format-from-int-min") << row(format, INT_MIN, INT_MAX);
    QTest::newRow("format-beyond-the-end") << row(format, 7, 3);
    QTest::newRow("format-negative-length") << row(format, 4, -3);
    QTest::newRow("cursor-beyond-the-end") << row(cursor, INT_MAX, 0);
    QTest::newRow("cursor-before-the-start") << row(cursor, -7, 0);
    QTest::newRow("two-formats") << row(format, 0, 2) + QLatin1Char(' ') + row(format, 2, INT_MAX);
}

void TextBoxTest::preeditRangesAreClipped()
{
    // A range that Qt's layout took unclipped would crash the painting, hence the child.
    QFETCH(QString, ranges);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // qemu-user refuses the clone flags with which QProcess starts a child; the test runs
    // natively and under Wine.
    if (qEnvironmentVariableIsSet("UTF8K_TEST_EMULATOR"))
        QSKIP("QProcess cannot start a child under qemu-user");
    child.start(QCoreApplication::applicationFilePath(),
        { QString::fromLatin1(preeditOption), ranges, QStringLiteral("-platform"),
            QStringLiteral("offscreen") });
    QVERIFY2(child.waitForFinished(60'000), qPrintable(child.errorString()));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput().trimmed()), QStringLiteral("Text"));
}

void TextBoxTest::selectionsFromOutsideAreClipped_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("endOrLength");
    QTest::addColumn<qsizetype>("anchor");
    QTest::addColumn<qsizetype>("cursor");
    // An input method's selection: a start and a length; assistive technology's: two ends.
    QTest::newRow("input-method-to-int-max")
        << QStringLiteral("input-method") << 2 << INT_MAX << qsizetype { 2 } << qsizetype { 6 };
    QTest::newRow("input-method-from-int-max") << QStringLiteral("input-method") << INT_MAX
                                               << INT_MAX << qsizetype { 6 } << qsizetype { 6 };
    QTest::newRow("input-method-backwards-to-int-min")
        << QStringLiteral("input-method") << 4 << INT_MIN << qsizetype { 4 } << qsizetype { 0 };
    QTest::newRow("accessible-from-before-the-start-to-int-max")
        << QStringLiteral("accessible") << -10 << INT_MAX << qsizetype { 0 } << qsizetype { 6 };
    QTest::newRow("accessible-from-int-min")
        << QStringLiteral("accessible") << INT_MIN << 3 << qsizetype { 0 } << qsizetype { 3 };
    QTest::newRow("accessible-from-int-max-to-int-min")
        << QStringLiteral("accessible") << INT_MAX << INT_MIN << qsizetype { 6 } << qsizetype { 0 };
}

void TextBoxTest::selectionsFromOutsideAreClipped()
{
    QFETCH(QString, from);
    QFETCH(int, start);
    QFETCH(int, endOrLength);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, cursor);
    const QString text = QStringLiteral("Fenster");
    const auto box = shownBox(text.left(6));
    box->setFocus();
    if (from == QLatin1String("input-method")) {
        QInputMethodEvent event(
            QString(), { { QInputMethodEvent::Selection, start, endOrLength, QVariant() } });
        QApplication::sendEvent(box.get(), &event);
    } else {
        QAccessibleTextInterface *accessible =
            QAccessible::queryAccessibleInterface(box.get())->textInterface();
        QVERIFY(accessible);
        accessible->setSelection(0, start, endOrLength);
        if (start <= endOrLength)
            QCOMPARE(accessible->text(start, endOrLength), box->selectedText());
    }
    QCOMPARE(box->cursorPosition(), cursor);
    QCOMPARE(box->selectionStart(), std::min(anchor, cursor));
    QCOMPARE(box->selectionEnd(), std::max(anchor, cursor));
    QCOMPARE(box->text(), text.left(6));
}

void TextBoxTest::caretNeverSplitsASurrogatePair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    // A letter with a hundred marks from beyond the first plane: one grapheme of 201 units.
    QString marked = QStringLiteral("a");
    for (int i = 0; i < 100; ++i)
        marked += QStringLiteral(u"\U0001D165");
    marked += QStringLiteral("b");
    // A hundred separate characters of two units each, so every odd position in the untouched text
    // is the middle of a pair.
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QStringLiteral(u"\U0001F600");
    const QString rights = QStringLiteral("Home Right Right Right Right Right Right");
    const QString lefts = QStringLiteral("End Left Left Left Left Left Left");
    for (const auto &[name, text] :
        { std::pair { "marks", marked }, std::pair { "emoji", emoji } }) {
        QTest::addRow("%s-right", name) << text << rights;
        QTest::addRow("%s-left", name) << text << lefts;
        QTest::addRow("%s-shift-right", name)
            << text << QStringLiteral("Home Shift+Right Shift+Right Shift+Right Shift+Right");
        QTest::addRow("%s-delete", name)
            << text << QStringLiteral("Home Del Del Del Del Right Del");
        QTest::addRow("%s-backspace", name)
            << text << QStringLiteral("End Left Left Backspace Backspace Backspace");
        QTest::addRow("%s-words", name) << text << QStringLiteral("Home Ctrl+Right End Ctrl+Left");
    }
}

void TextBoxTest::caretNeverSplitsASurrogatePair()
{
    QFETCH(QString, text);
    QFETCH(QString, keys);
    const auto box = shownBox(text);
    // A position splits a pair if the unit before it is the first half and the unit at it the
    // second. In a text of emoji position 1 does and position 2 does not. The two ends of the text
    // never do, and the bounds also keep at() within the text.
    const auto splits = [&box](qsizetype position) {
        const QString now = box->text();
        return position > 0 && position < now.size() && now.at(position).isLowSurrogate()
            && now.at(position - 1).isHighSurrogate();
    };
    // The checks run after every key, so a wrong position in between is found even if a later key
    // would mend it. They ask only that no pair is split, not where exactly the caret stands.
    for (const QString &key : keys.split(QLatin1Char(' '))) {
        QTest::keySequence(box.get(), QKeySequence(key));
        QVERIFY2(!splits(box->cursorPosition()), qPrintable(key));
        QVERIFY2(!splits(box->selectionStart()) && !splits(box->selectionEnd()), qPrintable(key));
        // No half of a pair is left behind.
        QVERIFY2(box->text().isValidUtf16(), qPrintable(key));
    }
}

void TextBoxTest::textThatDoesNotFitLeavesTheBoxAsItWas()
{
    const QString text = QStringLiteral("vorher");
    const auto box = shownBox(text);
    // The selection is there to be lost: a paste replaces it, so a box that removed "or" before it
    // had the new text would show the damage.
    box->setSelection(1, 2);
    QSignalSpy refused(box.get(), &TextBox::textTooLarge);
    // The clipboard takes ownership of this object, whereas the dragged one below stays with the
    // test and must outlive the three events.
    QGuiApplication::clipboard()->setMimeData(new UnfetchableText);
    QTest::keyClick(box.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(refused.size(), 1);
    UnfetchableText dragged;
    const QRect character = box->characterRect(4);
    QDragEnterEvent enter(character.center(), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(box.get(), &enter);
    QDragMoveEvent move(character.center(), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(box.get(), &move);
    QDropEvent drop(character.center(), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(box.get(), &drop);
    // Paste and drop each report the refusal once, and the drop stays unaccepted, so that the
    // source does not take the text as delivered.
    QCOMPARE(refused.size(), 2);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(box->text(), text);
    QCOMPARE(box->selectedText(), QStringLiteral("or"));
    QVERIFY(!box->isUndoAvailable());
    // Deletes the object that throws, so that no later reader of the clipboard meets it.
    QGuiApplication::clipboard()->clear();
}

void TextBoxTest::historyDropsItsOldestSteps_data()
{
    // Steps as "owner:characters" ("a:100"), "undo:owner"; the bound is the bytes of the steps
    // that it names by their index, and what is left is named the same way.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("boundOf");
    QTest::addColumn<QList<int>>("left");
    QTest::newRow("older-steps-go-first")
        << QStringLiteral("a:100 b:100 a:200") << QList<int> { 1, 2 } << QList<int> { 1, 2 };
    QTest::newRow("room-for-all") << QStringLiteral("a:100 b:100 a:200") << QList<int> { 0, 1, 2 }
                                  << QList<int> { 0, 1, 2 };
    QTest::newRow("latest-step-stays-whatever-its-size")
        << QStringLiteral("a:100 a:5000") << QList<int> { 0 } << QList<int> { 1 };
    QTest::newRow("each-owner-keeps-its-latest")
        << QStringLiteral("a:100 b:5000") << QList<int> { 0 } << QList<int> { 0, 1 };
    QTest::newRow("an-owners-older-step-goes-before-anothers-latest")
        << QStringLiteral("a:100 b:5000 a:100") << QList<int> { 0, 0 } << QList<int> { 1, 2 };
    // The redo step was a's latest; now the step it would undo next is its latest.
    QTest::newRow("redo-goes-first") << QStringLiteral("a:100 a:100 undo:a b:5000")
                                     << QList<int> { 0, 1 } << QList<int> { 0, 3 };
    QTest::newRow("redo-stays-where-there-is-room")
        << QStringLiteral("a:100 a:100 undo:a b:100") << QList<int> { 0, 1, 3 }
        << QList<int> { 0, 1, 3 };
}

void TextBoxTest::historyDropsItsOldestSteps()
{
    QFETCH(QString, steps);
    QFETCH(QList<int>, boundOf);
    QFETCH(QList<int>, left);
    const QStringList list = steps.split(QLatin1Char(' '));
    const char owners[] = { 'a', 'b' };
    const auto ownerOf = [&owners](const QString &name) {
        return static_cast<const void *>(&owners[name == QLatin1String("a") ? 0 : 1]);
    };
    // Each step's text tells its index; its bytes are measured in a history without bound.
    const auto change = [](int index, qsizetype length) {
        return window::TextChange { 0, {}, QString::number(index).leftJustified(length, u'.') };
    };
    std::size_t bound = 0;
    for (const int index : boundOf) {
        UndoHistory alone(std::size_t { 1 } << 30);
        alone.record(
            &owners[0], change(index, list.at(index).section(u':', 1).toLongLong()), {}, {}, false);
        bound += alone.bytes();
    }
    UndoHistory history(bound);
    for (int index = 0; index < list.size(); ++index) {
        const QString name = list.at(index).section(u':', 0, 0);
        const QString argument = list.at(index).section(u':', 1);
        if (name == QLatin1String("undo"))
            QVERIFY(history.undo(ownerOf(argument)));
        else
            history.record(ownerOf(name), change(index, argument.toLongLong()), {}, {}, false);
    }
    // Taken back and made again, each owner's steps show which are left.
    QList<int> found;
    for (const char &owner : owners) {
        while (history.redo(&owner)) { }
        while (const window::UndoStep *step = history.undo(&owner))
            found.append(step->changes.front().inserted.section(u'.', 0, 0).toInt());
    }
    std::sort(found.begin(), found.end());
    QCOMPARE(found, left);
}

void TextBoxTest::historyCountsWhatTheHeapHolds()
{
#ifdef __GLIBC__
    // Typing, one character a change and a few hundred a step, as the boxes record it.
    constexpr std::size_t bound = std::size_t { 4 } << 20;
    const int owner = 0;
    const std::size_t heapBefore = mallinfo2().uordblks;
    {
        UndoHistory history(bound);
        for (int i = 0; i < 400'000; ++i) {
            history.record(&owner, { i, {}, QString(QChar(u'a' + i % 26)) }, {}, {}, i % 300 != 0);
            if (i % 300 == 0)
                history.separate(&owner);
        }
        QVERIFY(history.bytes() <= bound);
        const std::size_t held = mallinfo2().uordblks - heapBefore;
        // What the heap holds for the history is what it counts, within a few per cent.
        QVERIFY2(held <= bound + bound / 20,
            qPrintable(QStringLiteral("%1 bytes held, %2 counted").arg(held).arg(history.bytes())));
        QVERIFY(history.bytes() + history.bytes() / 20 >= held);
    }
#else
    QSKIP("the heap's own count is glibc's");
#endif
}

void TextBoxTest::historyKeepsRedoInOrder()
{
    // The bound is far larger than these few letters, so no step is dropped for space and only the
    // order matters.
    UndoHistory history(1 << 20);
    // The history tells owners apart by address, so any object can stand in for a box here.
    int owner = 0;
    history.record(&owner, { 0, {}, QStringLiteral("a") }, {}, {}, false);
    history.record(&owner, { 1, {}, QStringLiteral("b") }, {}, {}, false);
    // Undo gives back the newest step first, redo the one undone last. Once both steps are undone
    // a further undo returns a null pointer, so callers must check before they use the result.
    QCOMPARE(history.undo(&owner)->changes.front().inserted, QStringLiteral("b"));
    QCOMPARE(history.undo(&owner)->changes.front().inserted, QStringLiteral("a"));
    QVERIFY(history.undo(&owner) == nullptr);
    QCOMPARE(history.redo(&owner)->changes.front().inserted, QStringLiteral("a"));
    // A new change after an undo drops what could have been redone.
    history.record(&owner, { 1, {}, QStringLiteral("c") }, {}, {}, false);
    QVERIFY(!history.canRedo(&owner));
    QCOMPARE(history.undo(&owner)->changes.front().inserted, QStringLiteral("c"));
    // The step of "c" is still kept for redo, so the zero below shows that forgetting an owner
    // frees undone steps as well.
    history.forget(&owner);
    QCOMPARE(history.bytes(), std::size_t { 0 });
}

int main(int argc, char *argv[])
{
    // The child paints offscreen, wherever the test runs.
    if (argc == 5 && qstrcmp(argv[1], preeditOption) == 0)
        return paintPreeditWithRanges(argc, argv);
    QApplication application(argc, argv);
    TextBoxTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "text_box_test.moc"
