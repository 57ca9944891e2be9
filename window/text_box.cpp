// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "window/text_box.h"

#include "window/text_box/accessible_text_box.h"
#include "window/undo_history.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLine>
#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace window {

namespace {

    // Room between the frame and the text, as Qt's line edit keeps it.
    constexpr int horizontalMargin = 2;
    constexpr int verticalMargin = 1;

    QString withShortcut(const char *caption, QKeySequence::StandardKey key)
    {
        // The captions are Qt's own, so that Qt's translation applies to them.
        QString text = QCoreApplication::translate("QLineEdit", caption);
        if (QGuiApplication::styleHints()->showShortcutsInContextMenus()) {
            const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
            if (!shortcut.isEmpty())
                text += QLatin1Char('\t') + shortcut;
        }
        return text;
    }

} // namespace

TextBox::TextBox(QWidget *parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleTextBox);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_MacShowFocusRect);
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout.setFont(font());
    updateLayoutGeometry();
    connect(this, &TextBox::selectionChanged, this, [this] {
        if (!QAccessible::isActive())
            return;
        const int start = hasSelectedText() ? accessibleOffset(selectionStart()) : -1;
        const int end = hasSelectedText() ? accessibleOffset(selectionEnd()) : -1;
        QAccessibleTextSelectionEvent event(this, start, end);
        event.setCursorPosition(accessibleOffset(m_control.cursorPosition()));
        QAccessible::updateAccessibility(&event);
    });
    connect(&m_control, &LineControl::textChanged, this, &TextBox::textChanged);
    connect(&m_control, &LineControl::textEdited, this, &TextBox::textEdited);
    connect(&m_control, &LineControl::returnPressed, this, &TextBox::returnPressed);
    connect(&m_control, &LineControl::selectionChanged, this, &TextBox::selectionChanged);
    connect(&m_control, &LineControl::cursorPositionChanged, this, &TextBox::cursorPositionChanged);
    connect(&m_control, &LineControl::textTooLarge, this, &TextBox::textTooLarge);
    connect(&m_control, &LineControl::refreshNeeded, this, &TextBox::refresh);
    connect(&m_control, &LineControl::textReplaced, this, &TextBox::textReplaced);
    connect(&m_control, &LineControl::inputMethodResetNeeded, this, [this] {
        if (hasFocus())
            QGuiApplication::inputMethod()->reset();
    });
}

TextBox::~TextBox() = default;

void TextBox::setUndoHistory(std::shared_ptr<UndoHistory> history)
{
    m_control.setUndoHistory(std::move(history));
}

bool TextBox::isUndoAvailable() const noexcept { return m_control.isUndoAvailable(); }

bool TextBox::isRedoAvailable() const noexcept { return m_control.isRedoAvailable(); }

QString TextBox::selectedText() const { return m_control.selectedText(); }

void TextBox::setText(const QString &text) { m_control.setText(text); }

void TextBox::replaceAll(const QString &text) { m_control.replaceAll(text); }

void TextBox::clear() { m_control.clear(); }

void TextBox::insert(const QString &text) { m_control.insert(text); }

void TextBox::undo() { m_control.undo(); }

void TextBox::redo() { m_control.redo(); }

void TextBox::cut() { m_control.cut(); }

void TextBox::copy() const { m_control.copy(); }

void TextBox::paste() { m_control.paste(); }

void TextBox::setCursorPosition(qsizetype position) { m_control.moveCursor(position, false); }

void TextBox::setSelection(qsizetype start, qsizetype length)
{
    m_control.setSelection(start, length);
}

void TextBox::selectAll() { m_control.selectAll(); }

void TextBox::deselect() { m_control.deselect(); }

void TextBox::textReplaced(qsizetype position, const QString &removed, const QString &inserted)
{
    m_layout.replace(m_control.text(), position, removed, inserted);
    m_control.setTextDirection(m_layout.direction());
    notifyAccessibility(position, removed, inserted);
}

// The line scrolls when it is painted, as Qt's line edit scrolls it.
void TextBox::refresh(LineControl::Refresh refresh)
{
    if (m_layoutHasPreedit || !m_control.preedit().isEmpty()) {
        m_layout.setPreedit(m_control.text(), m_control.cursorPosition(), m_control.preedit(),
            m_control.preeditCursor(), m_control.preeditFormats());
        m_layoutHasPreedit = !m_control.preedit().isEmpty();
    }
    if (refresh == LineControl::Refresh::Edited || refresh == LineControl::Refresh::CaretMoved)
        restartBlinking();
    update();
    if (refresh == LineControl::Refresh::CaretMoved && QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, accessibleOffset(m_control.cursorPosition()));
        QAccessible::updateAccessibility(&event);
    }
}

QStyleOptionFrame TextBox::frameOption() const
{
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = contentsRect();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    return option;
}

QRect TextBox::contentsRectangle() const
{
    const QStyleOptionFrame option = frameOption();
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

QRect TextBox::lineRect() const
{
    const QRect contents = contentsRectangle();
    const int height = m_layout.textHeight(m_control.text());
    const int top = contents.y() + (contents.height() - height + 1) / 2;
    return QRect(
        contents.x() + horizontalMargin, top, contents.width() - 2 * horizontalMargin, height);
}

int TextBox::ascentShift() const
{
    return static_cast<int>(m_layout.ascent(m_control.text()) - fontMetrics().ascent());
}

void TextBox::updateLayoutGeometry()
{
    m_layout.setWidth(contentsRectangle().width() - 2 * horizontalMargin);
}

QRect TextBox::cursorRect() const
{
    const QString &text = m_control.text();
    const QRect line = lineRect();
    const int x = line.x() + m_layout.cursorX(text, m_control.cursorPosition());
    // The room around the caret that Qt's line edit gives an input method's window.
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    return QRect(x - 5, line.y() - ascentShift(), width + 9,
        static_cast<int>(m_layout.lineHeight(text) + 1));
}

QRect TextBox::characterRect(qsizetype position) const
{
    qreal left = 0;
    qreal right = 0;
    if (position < 0 || position >= m_control.text().size()
        || !m_layout.characterEdges(m_control.text(), position, left, right))
        return {};
    const QRect line = lineRect();
    const QRect rect(QPoint(line.x() + qRound(left), line.y()),
        QPoint(line.x() + qRound(right) - 1, line.y() + fontMetrics().height() - 1));
    return rect.intersects(line) ? rect : QRect();
}

qsizetype TextBox::positionAt(QPoint point) const
{
    return m_layout.positionAt(m_control.text(), point.x() - lineRect().x());
}

QSize TextBox::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QStyleOptionFrame option = frameOption();
    const QSize contents(metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * horizontalMargin,
        std::max(metrics.height(), 14) + 2 * verticalMargin);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this);
}

QSize TextBox::minimumSizeHint() const { return sizeHint(); }

void TextBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStyleOptionFrame panel = frameOption();
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);

    // A text of any length draws only what is in view; should even that fail, the box shows
    // its frame and the text stays whole.
    try {
        const QString &text = m_control.text();
        const QRect contents = contentsRectangle();
        painter.setClipRect(contents);
        m_layout.scrollTo(text, m_control.cursorPosition());
        const QPoint topLeft = lineRect().topLeft() - QPoint(0, ascentShift());
        const QPalette &colours = palette();
        painter.setPen(colours.color(QPalette::Text));
        // The caret stands at the moving end of a selection too, as in Qt's line edit.
        qsizetype caret = -1;
        if (m_dropPosition >= 0)
            caret = m_dropPosition;
        else if (hasFocus() && m_caretShown)
            caret = m_control.cursorPosition();
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
        m_layout.draw(&painter, topLeft, contents, text, selectionStart(), selectionEnd(),
            colours.brush(QPalette::Highlight), colours.brush(QPalette::HighlightedText), caret,
            width);
    } catch (...) {
    }
}

void TextBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayoutGeometry();
}

void TextBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_layout.setFont(font());
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateLayoutGeometry();
    QWidget::changeEvent(event);
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (m_control.processKeyEvent(event))
        event->accept();
    else
        event->ignore();
}

bool TextBox::event(QEvent *event)
{
    // The keys of the box go to the box before any shortcut of the window, the same keys that
    // Qt's line edit takes; Alt with a letter stays the window's, for its buttons.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        using Key = QKeySequence::StandardKey;
        bool taken = false;
        for (const Key standard : { Key::Copy, Key::Paste, Key::Cut, Key::Redo, Key::Undo,
                 Key::MoveToNextWord, Key::MoveToPreviousWord, Key::MoveToStartOfLine,
                 Key::MoveToEndOfLine, Key::MoveToStartOfBlock, Key::MoveToEndOfBlock,
                 Key::MoveToStartOfDocument, Key::MoveToEndOfDocument, Key::SelectNextWord,
                 Key::SelectPreviousWord, Key::SelectStartOfLine, Key::SelectEndOfLine,
                 Key::SelectStartOfBlock, Key::SelectEndOfBlock, Key::SelectStartOfDocument,
                 Key::SelectAll, Key::SelectEndOfDocument, Key::DeleteCompleteLine })
            taken = taken || key->matches(standard);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        if (!taken
            && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier
                || modifiers == Qt::KeypadModifier)) {
            switch (key->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Backspace:
            case Qt::Key_Left:
            case Qt::Key_Right:
                taken = true;
                break;
            default:
                taken = key->key() < Qt::Key_Escape;
            }
        }
        if (taken) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    m_control.processInputMethodEvent(event);
}

QVariant TextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    constexpr qsizetype surroundingLength = LineControl::surroundingLength;
    const qsizetype start = m_control.surroundingStart();
    const auto relative = [start](qsizetype position) {
        return static_cast<int>(
            std::clamp<qsizetype>(position - start, 0, 2 * surroundingLength + 1));
    };
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(cursorRect());
    case Qt::ImAnchorRectangle:
        return QRectF(cursorRect());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return relative(m_control.cursorPosition());
    case Qt::ImAnchorPosition:
        return relative(m_control.anchor());
    case Qt::ImSurroundingText:
        return m_control.surroundingText();
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImTextBeforeCursor:
        return m_control.surroundingTextBeforeCursor();
    case Qt::ImTextAfterCursor:
        return m_control.surroundingTextAfterCursor();
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void TextBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    if (m_tripleClickTimer.isActive()
        && (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    const qsizetype position = positionAt(point);
    if (event->modifiers() & Qt::ShiftModifier) {
        m_control.userMovedCursor(position, true);
    } else {
        m_control.moveCursor(position, false);
    }
    m_selecting = true;
}

void TextBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (m_selecting)
        m_control.moveCursor(positionAt(point), true);
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_selecting = false;
        m_control.updateSelectionClipboard();
    } else if (event->button() == Qt::MiddleButton
        && QGuiApplication::clipboard()->supportsSelection()) {
        m_control.pasteSelectionAt(positionAt(point));
    } else {
        event->ignore();
    }
}

void TextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_selecting = false;
    m_control.selectWordAt(positionAt(event->position().toPoint()));
    m_control.updateSelectionClipboard();
    m_tripleClickPoint = event->position().toPoint();
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
}

QMenu *TextBox::createStandardContextMenu()
{
    using Key = QKeySequence::StandardKey;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const bool selected = hasSelectedText();
    menu->addAction(withShortcut("&Undo", Key::Undo), this, &TextBox::undo)
        ->setEnabled(isUndoAvailable());
    menu->addAction(withShortcut("&Redo", Key::Redo), this, &TextBox::redo)
        ->setEnabled(isRedoAvailable());
    menu->addSeparator();
    menu->addAction(withShortcut("Cu&t", Key::Cut), this, &TextBox::cut)->setEnabled(selected);
    menu->addAction(withShortcut("&Copy", Key::Copy), this, &TextBox::copy)->setEnabled(selected);
    bool pasteable = true; // a text too large to look at is offered, and refused with a word
    try {
        pasteable = !QGuiApplication::clipboard()->text().isEmpty();
    } catch (const std::bad_alloc &) {
    }
    menu->addAction(withShortcut("&Paste", Key::Paste), this, &TextBox::paste)
        ->setEnabled(pasteable);
    menu->addAction(QCoreApplication::translate("QLineEdit", "Delete"), this,
            [this] { m_control.removeSelection(LineControl::Step::OwnStep); })
        ->setEnabled(selected);
    menu->addSeparator();
    const bool everything = selectionStart() == 0 && selectionEnd() == m_control.text().size();
    menu->addAction(withShortcut("Select All", Key::SelectAll), this, &TextBox::selectAll)
        ->setEnabled(!m_control.text().isEmpty() && !everything);
    return menu;
}

void TextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextBox::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason)
        && !hasSelectedText())
        selectAll();
    restartBlinking();
    update();
    QWidget::focusInEvent(event);
}

void TextBox::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    m_blinkTimer.stop();
    m_control.clearPreedit();
    refresh(LineControl::Refresh::Repaint);
    QWidget::focusOutEvent(event);
}

void TextBox::restartBlinking()
{
    m_caretShown = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flashTime >= 2)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
}

void TextBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        update(cursorRect());
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        QWidget::timerEvent(event);
    }
}

void TextBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    m_dropPosition = positionAt(event->position().toPoint());
    update();
    event->acceptProposedAction();
}

void TextBox::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropPosition = -1;
    update();
}

void TextBox::dropEvent(QDropEvent *event)
{
    const qsizetype position = positionAt(event->position().toPoint());
    m_dropPosition = -1;
    update();
    const std::optional<QString> dropped = m_control.textOf(event->mimeData());
    if (!dropped) {
        event->ignore();
        return;
    }
    // The text goes in where the caret is put, which an undo leaves there. Refused for lack of
    // memory, the drop is ignored, so that a source that moves its text keeps it.
    m_control.separate();
    m_control.moveCursor(position, false);
    if (!m_control.edit(position, position, *dropped, LineControl::Step::Typing)) {
        event->ignore();
        return;
    }
    m_control.separate();
    event->acceptProposedAction();
}

void TextBox::notifyAccessibility(
    qsizetype position, const QString &removed, const QString &inserted)
{
    if (!QAccessible::isActive())
        return;
    const int at = accessibleOffset(position);
    const int cursor = accessibleOffset(m_control.cursorPosition());
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(this, at, inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, at, removed);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(this, at, removed, inserted);
        event.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace window
