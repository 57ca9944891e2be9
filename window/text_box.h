// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#pragma once

#include "window/text_box/line_control.h"
#include "window/text_box/line_layout.h"

#include <QBasicTimer>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <memory>

class QMenu;
class QMimeData;
class QStyleOptionFrame;

namespace window {

class UndoHistory;

// A single-line text box whose work follows what it shows, not what it holds: its editing model
// (LineControl) keeps the text as one string beside the caret and the selection, and its
// LineLayout lays out the line as Qt's line edit does, whole while that is cheap and beyond in
// windows around what is in view, so that a click, a key or a repaint costs about the same for
// ten characters as for ten million (the differences from the line edit that windows bring are
// in LineLayout's comment). The box handles the events and paints, and scrolls as it paints, as
// the line edit does; the model edits; AccessibleTextBox is what assistive technology sees.
// It offers what a line edit does for a user: typing (dead keys and input methods included),
// the caret and selection by mouse and keyboard, a double click selecting a word, the clipboard
// and the X selection, text dropped from elsewhere, undo and redo, the context menu with Qt's
// own texts (translated where Qt's translation is installed), and an accessible text for screen
// readers. An input that does not fit in memory leaves the box as it was and reports
// textTooLarge().
// Where it differs from Qt's line edit on purpose: the caret and the selection's ends never
// lie inside a surrogate pair, even where Qt's grapheme finder puts a boundary there (with Thai
// or Khmer in the text); as with the line edit's dragging off, its default, no text is dragged
// out of a box; the undo history may be shared between boxes and is bounded (older steps give
// way, each box keeps its latest step whatever its size); an input method sees 512 characters
// on either side of the caret, not the whole text, and counts its positions in them; assistive
// technology, which counts in int, sees a position beyond INT_MAX as INT_MAX.
class TextBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(qsizetype cursorPosition READ cursorPosition WRITE setCursorPosition)

public:
    explicit TextBox(QWidget *parent = nullptr);
    ~TextBox() override;

    QString text() const { return m_control.text(); }
    // Puts the text into the box with the caret at its end, and forgets the box's history.
    void setText(const QString &text);
    // Replaces the whole text as one step of the undo history. Throws std::bad_alloc, having
    // changed nothing, when the memory for it is lacking.
    void replaceAll(const QString &text);

    qsizetype cursorPosition() const noexcept { return m_control.cursorPosition(); }
    void setCursorPosition(qsizetype position);
    // Selects length characters from start; the caret goes to the end of the selection.
    void setSelection(qsizetype start, qsizetype length);
    bool hasSelectedText() const noexcept { return m_control.hasSelectedText(); }
    qsizetype selectionStart() const noexcept { return m_control.selectionStart(); }
    qsizetype selectionEnd() const noexcept { return m_control.selectionEnd(); }
    QString selectedText() const;
    void selectAll();
    void deselect();

    // Shares one history between boxes, whose bound then covers all of them together.
    void setUndoHistory(std::shared_ptr<UndoHistory> history);
    bool isUndoAvailable() const noexcept;
    bool isRedoAvailable() const noexcept;

    // The menu that a right click opens; the caller owns it.
    QMenu *createStandardContextMenu();

    // Where the character at position is drawn, in the box's coordinates; empty when it is
    // out of view.
    QRect characterRect(qsizetype position) const;
    // The position nearest to point, for a point in the box.
    qsizetype positionAt(QPoint point) const;
    QRect cursorRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

public slots:
    void clear();
    // Puts text where the selection is, as typing does.
    void insert(const QString &text);
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();

signals:
    void textChanged(const QString &text);
    // As textChanged, for changes made by the user only.
    void textEdited(const QString &text);
    void returnPressed();
    void selectionChanged();
    void cursorPositionChanged(qsizetype oldPosition, qsizetype newPosition);
    // An input was refused because the text would not fit in memory.
    void textTooLarge();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void refresh(LineControl::Refresh refresh);

    QStyleOptionFrame frameOption() const;
    // The contents rectangle of the frame, and in it the rectangle of the line, as Qt's line
    // edit places them.
    QRect contentsRectangle() const;
    QRect lineRect() const;
    // Where the line's glyphs stand above the line rectangle's top.
    int ascentShift() const;
    void updateLayoutGeometry();
    void textReplaced(qsizetype position, const QString &removed, const QString &inserted);
    void restartBlinking();
    void notifyAccessibility(qsizetype position, const QString &removed, const QString &inserted);

    LineControl m_control;
    LineLayout m_layout;
    bool m_layoutHasPreedit = false;

    QBasicTimer m_blinkTimer;
    QBasicTimer m_tripleClickTimer;
    QPoint m_tripleClickPoint;
    bool m_caretShown = true;
    bool m_selecting = false;
    qsizetype m_dropPosition = -1;
};

} // namespace window
