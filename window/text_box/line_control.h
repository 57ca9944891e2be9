// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <optional>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace window {

class UndoHistory;

// The editing model of a text box, without a window: the text, the caret and the anchor, an
// input method's preedit text, the edits with their undo and redo through an UndoHistory, the
// steps by character and by word, the keys and the clipboard. The widget turns its events into
// calls of the model and follows its signals: it scrolls and repaints on refreshNeeded(), keeps
// its view on textChangedFrom() and tells assistive technology on textReplaced(). No caret,
// anchor or edit ever lies between the halves of a surrogate pair, and every range from another
// process is clipped to what it describes. An input that does not fit in memory leaves the
// model as it was and reports textTooLarge().
class LineControl : public QObject
{
    Q_OBJECT

public:
    // How a change enters the history: keys typed, erased backwards or deleted forwards, each
    // kind merged with the keys of its kind before it; or a step of its own.
    enum class Step { Typing, Backspacing, Deleting, OwnStep };
    // What the view does after a change: it repaints; besides, it brings the caret into view;
    // after an edit, it restarts the caret's blinking too; after a move of the caret, it also
    // tells assistive technology where the caret is.
    enum class Refresh { Repaint, FollowCaret, Edited, CaretMoved };

    explicit LineControl(QObject *parent = nullptr);
    ~LineControl() override;

    const QString &text() const noexcept { return m_text; }
    // Puts the text in with the caret at its end, and forgets the history.
    void setText(const QString &text);
    // Replaces the whole text as one step of the undo history. Throws std::bad_alloc, having
    // changed nothing, when the memory for it is lacking.
    void replaceAll(const QString &text);
    void clear();
    // Puts text where the selection is, as typing does.
    void insert(const QString &text);
    // Replaces the characters from start to end by inserted, with the caret after them, and
    // records the change. Returns false, and leaves the model as it was, where memory is lacking.
    bool edit(qsizetype start, qsizetype end, const QString &inserted, Step step);
    bool removeSelection(Step step);
    void undo();
    void redo();

    qsizetype cursorPosition() const noexcept { return m_cursor; }
    qsizetype anchor() const noexcept { return m_anchor; }
    // Moves the caret, taking the anchor along unless mark is set.
    void moveCursor(qsizetype position, bool mark);
    // As moveCursor, for a move by the user: a selection made so becomes the X selection.
    void userMovedCursor(qsizetype position, bool mark);
    // Selects length characters from start; the caret goes to the end of the selection.
    void setSelection(qsizetype start, qsizetype length);
    bool hasSelectedText() const noexcept { return m_cursor != m_anchor; }
    qsizetype selectionStart() const noexcept { return std::min(m_cursor, m_anchor); }
    qsizetype selectionEnd() const noexcept { return std::max(m_cursor, m_anchor); }
    QString selectedText() const;
    void selectAll();
    void deselect();
    void selectWordAt(qsizetype position);

    qsizetype nextCharacter(qsizetype position) const;
    qsizetype previousCharacter(qsizetype position) const;
    qsizetype nextWord(qsizetype position) const;
    qsizetype previousWord(qsizetype position) const;

    // Shares one history between models, whose bound then covers all of them together.
    void setUndoHistory(std::shared_ptr<UndoHistory> history);
    bool isUndoAvailable() const noexcept;
    bool isRedoAvailable() const noexcept;
    // Closes the open step of the history, so that the next change starts a step of its own.
    void separate() noexcept;

    void cut();
    void copy() const;
    void paste();
    // Puts the selection into the clipboard; false, having reported textTooLarge(), where
    // memory is lacking.
    bool copied() const;
    // The text offered, or nothing, having reported textTooLarge(), where memory is lacking.
    std::optional<QString> textOf(const QMimeData *offered);
    void updateSelectionClipboard() const;
    // Puts the X selection's text in at position, as a middle click does.
    void pasteSelectionAt(qsizetype position);

    // Carries out an editing key; false for a key the model does not take.
    bool processKeyEvent(QKeyEvent *event);
    void processInputMethodEvent(QInputMethodEvent *event);

    // The input method sees this many characters on either side of the caret, from
    // surroundingStart() on; the positions it gives count from there.
    static constexpr qsizetype surroundingLength = 512;
    qsizetype surroundingStart() const noexcept;
    // The text that the input method sees: around the caret, before it and after it; whole
    // characters.
    QString surroundingText() const;
    QString surroundingTextBeforeCursor() const;
    QString surroundingTextAfterCursor() const;

    // The input method's text in composition, shown at the caret and not yet in the text.
    const QString &preedit() const noexcept { return m_preedit; }
    int preeditCursor() const noexcept { return m_preeditCursor; }
    // Counted from the start of the preedit text.
    const QList<QTextLayout::FormatRange> &preeditFormats() const noexcept
    {
        return m_preeditFormats;
    }
    // The direction of the text's paragraph, which turns the arrow keys round where it runs
    // from right to left; the box's layout finds it.
    void setTextDirection(Qt::LayoutDirection direction) noexcept { m_direction = direction; }

    // Forgets the preedit text, as when the box loses the focus.
    void clearPreedit() noexcept { m_preedit.clear(); }

signals:
    void textChanged(const QString &text);
    // As textChanged, for changes made by the user only.
    void textEdited(const QString &text);
    void returnPressed();
    void selectionChanged();
    void cursorPositionChanged(qsizetype oldPosition, qsizetype newPosition);
    // An input was refused because the text would not fit in memory.
    void textTooLarge();

    // The text changed from position on; what comes before it stays as it was.
    void textChangedFrom(qsizetype position);
    void refreshNeeded(window::LineControl::Refresh refresh);
    // At position, removed gave way to inserted; the caret is where the change leaves it.
    void textReplaced(qsizetype position, const QString &removed, const QString &inserted);
    // What the input method was composing is gone: it is to start afresh.
    void inputMethodResetNeeded();

private:
    // The position nearest to position, within the text and never between the halves of a
    // surrogate pair: every caret and anchor goes through it.
    qsizetype boundaryAt(qsizetype position) const noexcept;
    // Where the grapheme finder's window begins for a boundary at or after position, and ends
    // for one at or before it.
    qsizetype windowStart(qsizetype position) const noexcept;
    qsizetype windowEnd(qsizetype position) const noexcept;
    void applyChange(qsizetype position, qsizetype removed, const QString &inserted);
    void undoOrRedo(bool redo);
    void dropPreedit();
    static bool isAcceptableInput(const QKeyEvent *event);

    QString m_text;
    qsizetype m_cursor = 0;
    qsizetype m_anchor = 0;

    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    QString m_preedit;
    int m_preeditCursor = 0;
    QList<QTextLayout::FormatRange> m_preeditFormats;

    std::shared_ptr<UndoHistory> m_history;
    // The kind of keys of the history's open step; OwnStep while it takes keys of any kind.
    Step m_typedStep = Step::OwnStep;
};

} // namespace window
