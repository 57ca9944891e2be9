// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/text_box/line_control.h"

#include "window/memory.h"
#include "window/undo_history.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextBoundaryFinder>
#include <climits>
#include <limits>
#include <new>
#include <utility>

namespace window {

namespace {

    // The code units that the grapheme finder sees at first on either side of the caret; where
    // a cluster is longer, it sees twice as many, and so on.
    constexpr qsizetype firstGraphemeWindow = 64;
    // The bound of a model's own history; Form1 shares one between its boxes.
    constexpr std::size_t ownHistoryBytes = std::size_t { 16 } << 20;

    bool splitsAPair(QStringView text, qsizetype position)
    {
        return position > 0 && position < text.size() && text[position].isLowSurrogate()
            && text[position - 1].isHighSurrogate();
    }

    bool isRegionalIndicatorAt(QStringView text, qsizetype position)
    {
        return position + 1 < text.size() && text[position].unicode() == 0xD83C
            && text[position + 1].unicode() >= 0xDDE6 && text[position + 1].unicode() <= 0xDDFF;
    }

    // A character that may join the cluster before it, or whose own boundary depends on the
    // characters before it: marks, joiners and other format characters, emoji modifiers and
    // regional indicators.
    bool continuesACluster(char32_t c)
    {
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
            return true;
        default:
            return (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
        }
    }

    // Qt's line edit finds words in the text it shows, where control characters and line breaks
    // are spaces.
    bool isShownAsSpace(QChar c)
    {
        return c.isSpace() || c.unicode() < 0x20 || c == QChar::ObjectReplacementCharacter;
    }

    // The marks that end a word, as Qt's line edit knows them; other punctuation, such as
    // German quotation marks, belongs to the word beside it.
    bool isWordSeparator(QChar c)
    {
        switch (c.unicode()) {
        case u'.':
        case u',':
        case u'?':
        case u'!':
        case u'@':
        case u'#':
        case u'$':
        case u':':
        case u';':
        case u'-':
        case u'<':
        case u'>':
        case u'[':
        case u']':
        case u'(':
        case u')':
        case u'{':
        case u'}':
        case u'=':
        case u'/':
        case u'+':
        case u'%':
        case u'&':
        case u'^':
        case u'*':
        case u'\'':
        case u'"':
        case u'`':
        case u'~':
        case u'|':
        case u'\\':
            return true;
        default:
            return false;
        }
    }

} // namespace

LineControl::LineControl(QObject *parent)
    : QObject(parent)
    , m_history(std::make_shared<UndoHistory>(ownHistoryBytes))
{
}

LineControl::~LineControl() { m_history->forget(this); }

qsizetype LineControl::surroundingStart() const noexcept
{
    return boundaryAt(m_cursor - surroundingLength);
}

QString LineControl::surroundingText() const
{
    const qsizetype start = surroundingStart();
    return m_text.mid(start, windowEnd(start + 2 * surroundingLength) - start);
}

QString LineControl::surroundingTextBeforeCursor() const
{
    const qsizetype start = surroundingStart();
    return m_text.mid(start, m_cursor - start);
}

QString LineControl::surroundingTextAfterCursor() const
{
    return m_text.mid(m_cursor, windowEnd(m_cursor + surroundingLength) - m_cursor);
}

void LineControl::setUndoHistory(std::shared_ptr<UndoHistory> history)
{
    m_history->forget(this);
    m_history = history ? std::move(history) : std::make_shared<UndoHistory>(ownHistoryBytes);
}

bool LineControl::isUndoAvailable() const noexcept { return m_history->canUndo(this); }

bool LineControl::isRedoAvailable() const noexcept { return m_history->canRedo(this); }

void LineControl::separate() noexcept { m_history->separate(this); }

QString LineControl::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

void LineControl::setText(const QString &text)
{
    const QString removed = m_text;
    m_history->forget(this);
    dropPreedit();
    m_text = text;
    emit textChangedFrom(0);
    const qsizetype old = m_cursor;
    m_cursor = m_anchor = m_text.size();
    emit refreshNeeded(Refresh::FollowCaret);
    emit textReplaced(0, removed, m_text);
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    emit textChanged(m_text);
}

void LineControl::replaceAll(const QString &text)
{
    // The step shares both strings with the texts before and after it: nothing is copied.
    const TextSelection before { m_cursor, m_anchor };
    m_history->separate(this);
    m_history->record(this, { 0, m_text, text }, before, { text.size(), text.size() }, false);
    m_history->separate(this);
    const QString removed = m_text;
    m_text = text;
    m_cursor = m_anchor = m_text.size();
    emit refreshNeeded(Refresh::FollowCaret);
    emit textReplaced(0, removed, m_text);
    emit textChanged(m_text);
}

void LineControl::clear()
{
    m_history->separate(this);
    edit(0, m_text.size(), QString(), Step::OwnStep);
}

void LineControl::insert(const QString &text)
{
    edit(selectionStart(), selectionEnd(), text, Step::Typing);
}

bool LineControl::edit(qsizetype start, qsizetype end, const QString &inserted, Step step)
{
    // Whole characters only: a change never leaves half of a pair behind.
    start = boundaryAt(start);
    end = std::max(start, windowEnd(end));
    const qsizetype newLength = m_text.size() - (end - start) + inserted.size();
    // The new string and, while it is made, the old one; the history's copy of what changed.
    const auto needed =
        static_cast<std::size_t>(newLength + end - start + inserted.size()) * sizeof(char16_t);
    if (newLength > std::numeric_limits<qsizetype>::max() / 4 || !memoryAvailable(needed)) {
        emit textTooLarge();
        return false;
    }
    const TextSelection before { m_cursor, m_anchor };
    QString removed;
    try {
        removed = m_text.mid(start, end - start);
        if (start == 0 && end == m_text.size())
            m_text = inserted;
        else
            m_text.replace(start, end - start, inserted);
    } catch (const std::bad_alloc &) {
        emit textTooLarge();
        return false;
    }
    const qsizetype cursor = start + inserted.size();
    try {
        if (step == Step::OwnStep) {
            m_history->separate(this);
            m_history->record(
                this, { start, removed, inserted }, before, { cursor, cursor }, false);
            m_history->separate(this);
        } else {
            // Keys of one kind make one step; a selection that goes starts a step, which
            // takes in the keys of any one kind after it.
            bool merge = m_typedStep == Step::OwnStep || m_typedStep == step;
            if (before.cursor != before.anchor) {
                m_history->separate(this);
                merge = false;
            }
            m_history->record(
                this, { start, removed, inserted }, before, { cursor, cursor }, merge);
            m_typedStep =
                before.cursor != before.anchor && inserted.isEmpty() ? Step::OwnStep : step;
        }
    } catch (const std::bad_alloc &) {
        m_history->forget(this);
    }
    emit textChangedFrom(std::max<qsizetype>(start, 0));
    const qsizetype old = m_cursor;
    m_cursor = m_anchor = cursor;
    emit refreshNeeded(Refresh::Edited);
    emit textReplaced(start, removed, inserted);
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    if (before.cursor != before.anchor)
        emit selectionChanged();
    emit textChanged(m_text);
    emit textEdited(m_text);
    return true;
}

void LineControl::applyChange(qsizetype position, qsizetype removed, const QString &inserted)
{
    // A whole text given back is shared with the history, not copied.
    if (position == 0 && removed == m_text.size())
        m_text = inserted;
    else
        m_text.replace(position, removed, inserted);
    emit textChangedFrom(position);
}

// The input method learns that what it was composing is gone.
void LineControl::dropPreedit()
{
    if (m_preedit.isEmpty())
        return;
    m_preedit.clear();
    emit inputMethodResetNeeded();
}

void LineControl::undoOrRedo(bool redo)
{
    dropPreedit();
    const UndoStep *step = redo ? m_history->redo(this) : m_history->undo(this);
    if (!step)
        return;
    // A step's strings are shared with the history: taking it back copies only the text.
    const QString before = m_text;
    // What the changes touched, as it now is, and by how much the text grew: assistive
    // technology learns only that.
    bool touched = false;
    qsizetype touchedStart = 0;
    qsizetype touchedEnd = 0;
    qsizetype grown = 0;
    const auto apply = [&](qsizetype position, qsizetype removed, const QString &inserted) {
        applyChange(position, removed, inserted);
        const qsizetype end = position + inserted.size();
        if (!touched) {
            touchedStart = position;
            touchedEnd = end;
            touched = true;
        } else {
            // The part touched before moves with the text after the change, or ends with it.
            if (touchedEnd > position)
                touchedEnd =
                    touchedEnd >= position + removed ? touchedEnd + inserted.size() - removed : end;
            touchedStart = std::min(touchedStart, position);
            touchedEnd = std::max(touchedEnd, end);
        }
        grown += inserted.size() - removed;
    };
    try {
        if (redo) {
            for (const TextChange &change : step->changes)
                apply(change.position, change.removed.size(), change.inserted);
        } else {
            for (auto change = step->changes.rbegin(); change != step->changes.rend(); ++change)
                apply(change->position, change->inserted.size(), change->removed);
        }
    } catch (const std::bad_alloc &) {
        m_text = before;
        m_history->forget(this);
        emit textTooLarge();
        return;
    }
    const TextSelection selection = redo ? step->after : step->before;
    const qsizetype old = m_cursor;
    m_cursor = boundaryAt(selection.cursor);
    m_anchor = boundaryAt(selection.anchor);
    emit refreshNeeded(Refresh::FollowCaret);
    emit textReplaced(touchedStart, before.mid(touchedStart, touchedEnd - grown - touchedStart),
        m_text.mid(touchedStart, touchedEnd - touchedStart));
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    emit textChanged(m_text);
    emit textEdited(m_text);
}

void LineControl::undo() { undoOrRedo(false); }

void LineControl::redo() { undoOrRedo(true); }

bool LineControl::removeSelection(Step step)
{
    if (!hasSelectedText())
        return true;
    return edit(selectionStart(), selectionEnd(), QString(), step);
}

void LineControl::cut()
{
    if (hasSelectedText() && copied())
        removeSelection(Step::OwnStep);
}

void LineControl::copy() const { (void)copied(); }

bool LineControl::copied() const
{
    if (!hasSelectedText())
        return true;
    try {
        QGuiApplication::clipboard()->setText(selectedText());
        return true;
    } catch (const std::bad_alloc &) {
        // The clipboard keeps what it had.
        emit const_cast<LineControl *>(this)->textTooLarge();
        return false;
    }
}

std::optional<QString> LineControl::textOf(const QMimeData *offered)
{
    try {
        return offered ? offered->text() : QString();
    } catch (const std::bad_alloc &) {
        emit textTooLarge();
        return std::nullopt;
    }
}

void LineControl::paste()
{
    const std::optional<QString> pasted =
        textOf(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
    if (!pasted)
        return;
    const QString &text = *pasted;
    if (text.isEmpty() && !hasSelectedText())
        return;
    m_history->separate(this);
    edit(selectionStart(), selectionEnd(), text, Step::OwnStep);
}

void LineControl::setSelection(qsizetype start, qsizetype length)
{
    start = boundaryAt(start);
    // Counted in the text's own range, so that no sum of a length from outside can overflow.
    const qsizetype end =
        boundaryAt(start + std::clamp<qsizetype>(length, -start, m_text.size() - start));
    m_history->separate(this);
    const qsizetype old = m_cursor;
    m_anchor = start;
    m_cursor = end;
    emit refreshNeeded(Refresh::FollowCaret);
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    emit selectionChanged();
}

void LineControl::selectAll() { setSelection(0, m_text.size()); }

void LineControl::deselect()
{
    if (!hasSelectedText())
        return;
    m_anchor = m_cursor;
    emit refreshNeeded(Refresh::Repaint);
    emit selectionChanged();
}

void LineControl::moveCursor(qsizetype position, bool mark)
{
    position = boundaryAt(position);
    const bool hadSelection = hasSelectedText();
    const qsizetype old = m_cursor;
    if (position != m_cursor)
        m_history->separate(this);
    m_cursor = position;
    if (!mark)
        m_anchor = position;
    emit refreshNeeded(Refresh::CaretMoved);
    if (old != m_cursor)
        emit cursorPositionChanged(old, m_cursor);
    if (hadSelection || hasSelectedText())
        emit selectionChanged();
}

void LineControl::userMovedCursor(qsizetype position, bool mark)
{
    moveCursor(position, mark);
    if (mark)
        updateSelectionClipboard();
}

void LineControl::updateSelectionClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!hasSelectedText() || !clipboard->supportsSelection())
        return;
    try {
        clipboard->setText(selectedText(), QClipboard::Selection);
    } catch (const std::bad_alloc &) {
        // The X selection keeps what it had; nothing the user asked for is lost.
    }
}

void LineControl::pasteSelectionAt(qsizetype position)
{
    const std::optional<QString> text =
        textOf(QGuiApplication::clipboard()->mimeData(QClipboard::Selection));
    if (!text)
        return;
    deselect();
    moveCursor(position, false);
    if (!text->isEmpty()) {
        m_history->separate(this);
        edit(m_cursor, m_cursor, *text, Step::OwnStep);
    }
}

qsizetype LineControl::boundaryAt(qsizetype position) const noexcept
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    return splitsAPair(m_text, position) ? position - 1 : position;
}

// The finder sees only a window of the text, and takes the window's ends for the text's. A
// boundary that it finds inside the window is the text's own as long as the window begins with
// a character that starts a cluster whatever lies before it (a boundary depends on the two
// characters around it, and only after marks, joiners and regional indicators on more), and
// as long as the window's end does not cut a pair in two.
qsizetype LineControl::windowStart(qsizetype position) const noexcept
{
    position = boundaryAt(position);
    while (position > 0 && position < m_text.size()) {
        if (isRegionalIndicatorAt(m_text, position)) {
            // Within a run of regional indicators, each pair from the run's start is a flag.
            qsizetype runStart = position;
            while (runStart >= 2 && isRegionalIndicatorAt(m_text, runStart - 2))
                runStart -= 2;
            if (runStart < position)
                return (position - runStart) % 4 == 0 ? position : position - 2;
        }
        const QChar unit = m_text.at(position);
        char32_t c = unit.unicode();
        if (unit.isHighSurrogate() && position + 1 < m_text.size()
            && m_text.at(position + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(unit, m_text.at(position + 1));
        if (!continuesACluster(c) && !unit.isLowSurrogate())
            break;
        position = boundaryAt(position - 1);
    }
    return position;
}

qsizetype LineControl::windowEnd(qsizetype position) const noexcept
{
    position = std::clamp<qsizetype>(position, 0, m_text.size());
    return splitsAPair(m_text, position) ? position + 1 : position;
}

// Qt's finder may answer with a boundary inside a surrogate pair (with Thai or Khmer in the
// text, through libthai); the caret never goes there.
qsizetype LineControl::nextCharacter(qsizetype position) const
{
    position = boundaryAt(position);
    const qsizetype length = m_text.size();
    if (position >= length)
        return length;
    const qsizetype start = windowStart(position);
    for (qsizetype span = firstGraphemeWindow;; span *= 2) {
        const qsizetype end = windowEnd(position + std::min(span, length - position));
        QTextBoundaryFinder finder(
            QTextBoundaryFinder::Grapheme, QStringView(m_text).mid(start, end - start));
        finder.setPosition(position - start);
        const qsizetype next = finder.toNextBoundary();
        if ((next > 0 && start + next < end) || end == length) {
            const qsizetype found = next > 0 ? start + next : end;
            return splitsAPair(m_text, found) ? found + 1 : found;
        }
    }
}

qsizetype LineControl::previousCharacter(qsizetype position) const
{
    position = boundaryAt(position);
    if (position <= 0)
        return 0;
    for (qsizetype span = firstGraphemeWindow;; span *= 2) {
        const qsizetype start = windowStart(position - std::min(span, position));
        QTextBoundaryFinder finder(
            QTextBoundaryFinder::Grapheme, QStringView(m_text).mid(start, position - start));
        finder.toEnd();
        const qsizetype previous = finder.toPreviousBoundary();
        // The window's start is a boundary of the text only at the text's start.
        if (previous > 0 || start == 0) {
            const qsizetype found = start + std::max<qsizetype>(previous, 0);
            return boundaryAt(found);
        }
    }
}

// A word is a run of letters and digits or a run of punctuation; the spaces after it belong to
// it, as in Qt's line edit.
qsizetype LineControl::nextWord(qsizetype position) const
{
    const qsizetype length = m_text.size();
    if (position < length && isWordSeparator(m_text.at(position))) {
        while (position < length && isWordSeparator(m_text.at(position)))
            ++position;
    } else {
        while (position < length && !isShownAsSpace(m_text.at(position))
            && !isWordSeparator(m_text.at(position)))
            ++position;
    }
    while (position < length && isShownAsSpace(m_text.at(position)))
        ++position;
    return position;
}

qsizetype LineControl::previousWord(qsizetype position) const
{
    while (position > 0 && isShownAsSpace(m_text.at(position - 1)))
        --position;
    if (position > 0 && isWordSeparator(m_text.at(position - 1))) {
        while (position > 0 && isWordSeparator(m_text.at(position - 1)))
            --position;
    } else {
        while (position > 0 && !isShownAsSpace(m_text.at(position - 1))
            && !isWordSeparator(m_text.at(position - 1)))
            --position;
    }
    return position;
}

void LineControl::selectWordAt(qsizetype position)
{
    const qsizetype start = previousWord(std::min(position + 1, m_text.size()));
    qsizetype end = nextWord(start);
    // Only spaces are taken off the end, as in Qt's line edit, which looks at the text itself here.
    while (end > position && end > start && m_text.at(end - 1).isSpace())
        --end;
    moveCursor(start, false);
    moveCursor(end, true);
}

bool LineControl::isAcceptableInput(const QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first.category() == QChar::Other_Format)
        return true;
    // Ctrl with a letter is a command; Ctrl with Alt is AltGr on a German keyboard, which types.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    return first.isPrint() || first.category() == QChar::Other_PrivateUse
        || (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool LineControl::processKeyEvent(QKeyEvent *event)
{
    using Key = QKeySequence::StandardKey;
    const auto is = [event](Key key) { return event->matches(key); };
    const qsizetype length = m_text.size();
    // An arrow key ends a selection at its edge, except in Windows' keyboard scheme, where it
    // moves on from the caret; that scheme alone binds nothing to delete to the end of a line.
    const bool collapses = !QKeySequence::keyBindings(Key::DeleteEndOfLine).isEmpty();

    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit returnPressed();
        // Left to the window too, as Qt's line edit does, for a default button of a dialog.
        return false;
    }
    // The arrow keys step in logical order, forwards where the paragraph runs towards them.
    const bool rightToLeft = m_direction == Qt::RightToLeft;
    const auto rightward = [this, rightToLeft](qsizetype position) {
        return rightToLeft ? previousCharacter(position) : nextCharacter(position);
    };
    const auto leftward = [this, rightToLeft](qsizetype position) {
        return rightToLeft ? nextCharacter(position) : previousCharacter(position);
    };
    if (is(Key::Undo)) {
        undo();
    } else if (is(Key::Redo)) {
        redo();
    } else if (is(Key::SelectAll)) {
        selectAll();
        updateSelectionClipboard();
    } else if (is(Key::Copy)) {
        copy();
    } else if (is(Key::Paste)) {
        paste();
    } else if (is(Key::Cut)) {
        cut();
    } else if (is(Key::DeleteEndOfLine)) {
        // What goes is kept in the clipboard, as a terminal's line editor does.
        setSelection(m_cursor, length - m_cursor);
        if (copied())
            removeSelection(Step::Deleting);
    } else if (is(Key::MoveToStartOfLine) || is(Key::MoveToStartOfBlock)
        || is(Key::MoveToStartOfDocument)) {
        userMovedCursor(0, false);
    } else if (is(Key::MoveToEndOfLine) || is(Key::MoveToEndOfBlock)
        || is(Key::MoveToEndOfDocument)) {
        userMovedCursor(length, false);
    } else if (is(Key::SelectStartOfLine) || is(Key::SelectStartOfBlock)
        || is(Key::SelectStartOfDocument)) {
        userMovedCursor(0, true);
    } else if (is(Key::SelectEndOfLine) || is(Key::SelectEndOfBlock)
        || is(Key::SelectEndOfDocument)) {
        userMovedCursor(length, true);
    } else if (is(Key::MoveToNextChar)) {
        userMovedCursor(
            collapses && hasSelectedText() ? selectionEnd() : rightward(m_cursor), false);
    } else if (is(Key::MoveToPreviousChar)) {
        userMovedCursor(
            collapses && hasSelectedText() ? selectionStart() : leftward(m_cursor), false);
    } else if (is(Key::SelectNextChar)) {
        userMovedCursor(rightward(m_cursor), true);
    } else if (is(Key::SelectPreviousChar)) {
        userMovedCursor(leftward(m_cursor), true);
    } else if (is(Key::MoveToNextWord)) {
        userMovedCursor(rightToLeft ? previousWord(m_cursor) : nextWord(m_cursor), false);
    } else if (is(Key::MoveToPreviousWord)) {
        userMovedCursor(rightToLeft ? nextWord(m_cursor) : previousWord(m_cursor), false);
    } else if (is(Key::SelectNextWord)) {
        userMovedCursor(rightToLeft ? previousWord(m_cursor) : nextWord(m_cursor), true);
    } else if (is(Key::SelectPreviousWord)) {
        userMovedCursor(rightToLeft ? nextWord(m_cursor) : previousWord(m_cursor), true);
    } else if (is(Key::Delete)) {
        if (hasSelectedText())
            removeSelection(Step::Deleting);
        else if (m_cursor < length)
            edit(m_cursor, nextCharacter(m_cursor), QString(), Step::Deleting);
    } else if (is(Key::DeleteEndOfWord)) {
        // The selection grows by the word, and all of it goes.
        moveCursor(nextWord(m_cursor), true);
        removeSelection(Step::Deleting);
    } else if (is(Key::DeleteStartOfWord)) {
        moveCursor(previousWord(m_cursor), true);
        removeSelection(Step::Deleting);
    } else if (is(Key::DeleteCompleteLine)) {
        selectAll();
        if (copied())
            removeSelection(Step::Deleting);
    } else if (event->key() == Qt::Key_Backspace
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        if (hasSelectedText()) {
            removeSelection(Step::Backspacing);
        } else if (m_cursor > 0) {
            // One code point back, so that a letter keeps its base when an accent goes.
            qsizetype start = m_cursor - 1;
            if (start > 0 && m_text.at(start).isLowSurrogate()
                && m_text.at(start - 1).isHighSurrogate())
                --start;
            edit(start, m_cursor, QString(), Step::Backspacing);
        }
    } else if (isAcceptableInput(event)) {
        insert(event->text());
    } else {
        return false;
    }
    return true;
}

// Every range of the event comes from another process: each is clipped, in qsizetype, to the
// text it describes before any of it reaches Qt's layout.
void LineControl::processInputMethodEvent(QInputMethodEvent *event)
{
    // The input method counts the selection in the surrounding text it was given.
    const qsizetype surrounding = surroundingStart();
    const QString &commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0 || !event->preeditString().isEmpty()) {
        qsizetype start = m_cursor;
        qsizetype end = m_cursor;
        if (hasSelectedText()) {
            start = selectionStart();
            end = selectionEnd();
        }
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            start = std::clamp<qsizetype>(m_cursor + event->replacementStart(), 0, m_text.size());
            end = std::clamp<qsizetype>(start + event->replacementLength(), start, m_text.size());
        }
        if (!commit.isEmpty() || end > start) {
            m_preedit.clear();
            if (!edit(start, end, commit, Step::Typing)) {
                event->accept();
                return;
            }
        }
    }
    m_preedit = event->preeditString();
    // The preedit text is shown in a layout of a few hundred characters: it has far fewer than
    // INT_MAX, and every range within it fits in int.
    const qsizetype preeditLength = std::min<qsizetype>(m_preedit.size(), INT_MAX / 2);
    m_preedit.truncate(preeditLength);
    m_preeditCursor = static_cast<int>(preeditLength);
    m_preeditFormats.clear();
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        const qsizetype start = attribute.start;
        const qsizetype length = attribute.length;
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = static_cast<int>(std::clamp<qsizetype>(start, 0, preeditLength));
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            const qsizetype from = std::clamp<qsizetype>(start, 0, preeditLength);
            const qsizetype to = std::clamp<qsizetype>(start + length, from, preeditLength);
            if (format.isValid() && to > from) {
                // Counted from the start of the preedit text.
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(from);
                range.length = static_cast<int>(to - from);
                range.format = format;
                m_preeditFormats.append(range);
            }
        } else if (attribute.type == QInputMethodEvent::Selection && m_preedit.isEmpty()) {
            const qsizetype size = m_text.size();
            const qsizetype anchor = std::clamp<qsizetype>(surrounding + start, 0, size);
            m_anchor = boundaryAt(anchor);
            moveCursor(anchor + std::clamp<qsizetype>(length, -anchor, size - anchor), true);
        }
    }
    emit refreshNeeded(Refresh::FollowCaret);
    event->accept();
}

} // namespace window
